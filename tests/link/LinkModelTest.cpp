/*
 * Tests the link model, in which event outputs fire into connected operations and data inputs pull
 * values through getters. The parts tested are fan-outs, fixed sources, value cells, routing
 * switches, typed sub-schemes, takeValue and the global delivery switch. Each test wires parts
 * together and fires them. It compares the shared log, filled by the fixture's record operations,
 * with the order it expects. Compile-time checks confirm that a typed sub-scheme is reached only
 * through its named port enums.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "link/Elements.h"

namespace korv {
namespace {

class LinkModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Delivery is process-wide state, so it must be reset here and switched on. After a bare
        // reset, events are dropped and reads come back empty, as the delivery test shows.
        delivery::reset();
        delivery::switchOn();
    }
    // Resetting afterwards keeps a test's delivery state from leaking into the next one.
    void TearDown() override { delivery::reset(); }

    Operation record(const std::string& name)
    {
        // Captures name by value, so the operation outlives the argument and appends entries such
        // as "outer1=x".
        return [this, name](TData v) { log.push_back(name + "=" + v.toText()); };
    }
    std::vector<std::string> log;
};

TEST_F(LinkModel, FanOutFiresDepthFirstInOutputOrderWithOwnCopies)
{
    FanOut outer(2, 2);
    FanOut inner(1, 2);
    connect(outer.out(0), inner.in(0));
    connect(inner.out(0), [this](TData v) {
        v = TData("changed");  // a receiver may change its copy
        log.push_back("inner0");
    });
    connect(inner.out(1), record("inner1"));
    connect(outer.out(1), record("outer1"));

    // Trace: outer input 1 fires outer output 0 into inner input 0. Inner outputs 0 and 1 run
    // before outer output 1, which makes the order depth first. Inner output 1 still sees "x"
    // although inner output 0 rewrote its own copy.
    outer.in(1)(TData("x"));
    EXPECT_EQ(log, (std::vector<std::string>{"inner0", "inner1=x", "outer1=x"}));
}

TEST_F(LinkModel, UnconnectedOutputsAndInputs)
{
    EventOut out;
    out.fire(TData("nothing happens"));
    DataIn in;
    // An unconnected input reads as no-value while delivery is on. Once delivery is off it reads
    // as empty instead.
    EXPECT_TRUE(in.read().isNoValue());
}

TEST_F(LinkModel, FixedSourcePrefersItsDataInputUnlessItYieldsNoValue)
{
    FixedSource plain(TData(std::int32_t{1}));
    connect(plain.out(), record("plain"));
    // The value arriving at the input is discarded; the fixed 1 is fired instead.
    plain.in()(TData("discarded"));

    ValueCell cell;
    FixedSource fromCell(TData(std::int32_t{1}));
    connect(fromCell.data(), cell.read());
    connect(fromCell.out(), record("cell"));
    fromCell.in()(TData());  // the empty cell is a value: it wins over the fixed 1
    cell.put(TData(std::int32_t{0}));
    // Integer 0 also replaces the fixed value, though isSet is false for it.
    fromCell.in()(TData());

    FixedSource noValue(TData("fixed"));
    connect(noValue.data(), [] { return TData::noValue(); });
    connect(noValue.out(), record("none"));
    // Only a no-value from the data input lets the fixed value through.
    noValue.in()(TData());

    EXPECT_EQ(log, (std::vector<std::string>{"plain=1", "cell=", "cell=0", "none=fixed"}));
}

TEST_F(LinkModel, ValueCellKeepsTheWholeChainAndReadsLeaveItUnchanged)
{
    ValueCell cell;
    EXPECT_TRUE(cell.get().isEmpty());
    TData v("COM3");
    v.append(TData("rest"));
    cell.store()(v);
    // Both get and the read getter return the full two-element chain, not only its head.
    EXPECT_EQ(cell.get(), v);
    EXPECT_EQ(cell.read()(), v);
}

TEST_F(LinkModel, RoutingSwitchReadsTheRouteForEveryValue)
{
    std::int32_t route = 0;
    RoutingSwitch sw(2);
    connect(sw.route(), [&] { return TData(route); });
    connect(sw.out(0), record("r0"));
    connect(sw.out(1), record("r1"));
    sw.in()(TData("a"));
    route = 1;
    sw.in()(TData("b"));
    route = 7;
    sw.in()(TData("c"));
    // The route is read again for every value: 0 gives r0 and 1 gives r1. Route 7 names no output
    // of the two, so "c" goes nowhere.
    EXPECT_EQ(log, (std::vector<std::string>{"r0=a", "r1=b"}));
}

// Each port enum has a portCount overload giving 2, which matches its two enumerators.
enum class ToyInput { First = 0, Second = 1 };
constexpr int portCount(ToyInput)
{
    return 2;
}
enum class ToyEvent { First = 0, Second = 1 };
constexpr int portCount(ToyEvent)
{
    return 2;
}
enum class ToyDataInput { First = 0, Second = 1 };
constexpr int portCount(ToyDataInput)
{
    return 2;
}
enum class ToyValueOutput { First = 0, Second = 1 };
constexpr int portCount(ToyValueOutput)
{
    return 2;
}

// Input k fires event k with its value and data input k's text; value
// output k is the value input k took last.
class Toy : public TypedSubScheme<ToyInput, ToyEvent, ToyDataInput, ToyValueOutput> {
public:
    void onInput(ToyInput k, const TData& value) override
    {
        // The at calls are bounds-checked, so a port number of 2 or more throws instead of going
        // past the arrays. Input Second, for example, stores into last_[1], reads data input
        // Second and fires event Second.
        const auto n = static_cast<std::size_t>(portNumber(k));
        last_.at(n) = value;
        const TData read = dataIn(everyPort<ToyDataInput>().at(n)).read();
        eventOut(everyPort<ToyEvent>().at(n)).fire(TData(value.toText() + "+" + read.toText()));
    }
    // Reads the slot filled by onInput; it stays empty until its input has taken a value.
    TData value(ToyValueOutput k) const override { return last_.at(static_cast<std::size_t>(portNumber(k))); }

private:
    std::array<TData, 2> last_;
};

// From outside, a port is given by its name: a bare number names none, and
// the numbered sub-scheme underneath is out of reach.
template <class Port>
concept TakesAtInput = requires(Toy& s, Port k)
{
    s.input(k);
};
template <class Port>
concept FiresAtEvent = requires(Toy& s, Port k)
{
    s.event(k);
};
template <class Port>
concept ReadsAtDataInput = requires(Toy& s, Port k)
{
    s.dataInput(k);
};
template <class Port>
concept IsReadAtValueOutput = requires(Toy& s, Port k)
{
    s.valueOutput(k);
};
template <class Port>
concept DeliversAt = requires(Toy& s, Port k)
{
    s.onInput(k, TData());
};
template <class Port>
concept HasValueAt = requires(const Toy& s, Port k)
{
    s.value(k);
};
// A plain int satisfies none of the port requirements, so a numbered port can never be passed. A
// breaking change fails the build rather than a test.
static_assert(TakesAtInput<ToyInput> && !TakesAtInput<int>);
static_assert(FiresAtEvent<ToyEvent> && !FiresAtEvent<int>);
static_assert(ReadsAtDataInput<ToyDataInput> && !ReadsAtDataInput<int>);
static_assert(IsReadAtValueOutput<ToyValueOutput> && !IsReadAtValueOutput<int>);
static_assert(DeliversAt<ToyInput> && !DeliversAt<int>);
static_assert(HasValueAt<ToyValueOutput> && !HasValueAt<int>);
static_assert(!std::is_convertible_v<Toy&, SubScheme&>);

TEST_F(LinkModel, TypedSubSchemeKeepsEachNamedPortToItsOwnNumber)
{
    Toy toy;
    connect(toy.event(ToyEvent::First), record("event First"));
    connect(toy.event(ToyEvent::Second), record("event Second"));
    connect(toy.dataInput(ToyDataInput::First), [] { return TData("data First"); });
    connect(toy.dataInput(ToyDataInput::Second), [] { return TData("data Second"); });
    const Getter first = toy.valueOutput(ToyValueOutput::First);
    const Getter second = toy.valueOutput(ToyValueOutput::Second);

    toy.input(ToyInput::Second)(TData("b"));
    EXPECT_TRUE(first().isEmpty());
    EXPECT_EQ(second().toText(), "b");
    toy.input(ToyInput::First)(TData("a"));
    EXPECT_EQ(first().toText(), "a");

    EXPECT_EQ(log, (std::vector<std::string>{"event Second=b+data Second", "event First=a+data First"}));
}

TEST_F(LinkModel, TakeValueFollowsTheSourceRule)
{
    DataIn unconnected;
    DataIn connected;
    connect(connected, [] { return TData("from input"); });
    DataIn noValue;
    connect(noValue, [] { return TData::noValue(); });

    TData incoming("first");
    incoming.append(TData("second"));

    // A connected input's value wins whenever it is not no-value.
    EXPECT_EQ(takeValue(connected, TData("default"), incoming).toText(), "from input");
    // A no-value input falls back to the default, and incoming is left untouched: the next call
    // still sees "first".
    EXPECT_EQ(takeValue(noValue, TData("default"), incoming).toText(), "default");
    EXPECT_EQ(takeValue(unconnected, TData(std::int32_t{0}), incoming).toText(), "first");
    // With an unconnected input and a default of 0 or empty, the value comes from incoming and the
    // chain moves on one element per call. That gives "first", then "second", then "" once the
    // chain is used up.
    EXPECT_EQ(takeValue(unconnected, TData(), incoming).toText(), "second");
    EXPECT_EQ(takeValue(unconnected, TData(), incoming).toText(), "");
}

TEST_F(LinkModel, DeliveryOffSilencesEventsAndEmptiesReads)
{
    EventOut out;
    connect(out, record("out"));
    DataIn in;
    connect(in, [] { return TData("value"); });
    DataIn unconnected;

    // After reset, the model is building: firing does nothing and connected reads are empty.
    delivery::reset();  // building
    out.fire(TData("during build"));
    EXPECT_TRUE(in.read().isEmpty());

    delivery::switchOn();
    out.fire(TData("on"));
    EXPECT_EQ(in.read().toText(), "value");

    delivery::switchOffForGood();
    // Once switched off for good, switchOn has no effect, and even unconnected reads come back
    // empty rather than no-value.
    delivery::switchOn();  // off for good stays off
    out.fire(TData("after close"));
    EXPECT_TRUE(in.read().isEmpty());
    EXPECT_TRUE(unconnected.read().isEmpty());

    EXPECT_EQ(log, (std::vector<std::string>{"out=on"}));
}

}  // namespace
}  // namespace korv
