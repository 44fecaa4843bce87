/*
 * Tests how ScanInput turns timed keystrokes into Pick and Scan actions. Keys are built as timed
 * runs at scanner speed (2 and 5 ms apart) or hand speed (200 and 400 ms), joined with operator+,
 * and handed over by feed(). feed() moves a clock forward by each key's gap and, when the timer is
 * on, calls timePassed() for any deadline already due before the key itself. The parameterised
 * cases compare the whole list of actions; the two plain tests check the shown text, the too-long
 * flag and the pick deadline directly.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "line/ScanInput.h"
#include "station/ScanCode.h"

namespace korv {
namespace {

using namespace std::chrono_literals;
using line::ScanAction;
using line::ScanInput;
using Clock = ScanInput::Clock;

}  // namespace
}  // namespace korv

namespace korv::line {

// Kept in korv::line beside ScanAction so gtest finds it by argument lookup; a failing comparison
// then prints Pick{slot} or Scan{"code", slot}, with "none" for a scan tied to no tile.
void PrintTo(const ScanAction& action, std::ostream* out)
{
    *out << (action.kind == ScanAction::Kind::Pick ? "Pick{" : "Scan{\"" + action.code + "\", ")
         << (action.slot ? std::to_string(*action.slot) : "none") << "}";
}

}  // namespace korv::line

namespace korv {
namespace {

// One key, the time since the one before it.
struct Key {
    // Quiet is no key at all: feed() only advances the clock by its gap, which may let the pick
    // timer fire.
    enum class Kind { Char, Enter, Backspace, Escape, Quiet };
    Kind kind = Kind::Char;
    // Holds one whole UTF-8 character, which may be several bytes.
    std::string text;  // Char: the character
    std::chrono::milliseconds gap{0};
};

// The characters of text (UTF-8), each gap after the one before; a scanner
// with gaps that vary between first and second.
std::vector<Key> keys(const std::string& text, std::chrono::milliseconds first, std::chrono::milliseconds second)
{
    std::vector<Key> typed;
    std::size_t i = 0;
    int n = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        // UTF-8 continuation bytes have 10 as their top two bits, so the length grows over them.
        // In "Ив", 'И' is two bytes and its second byte masked with 0xC0 gives 0x80, so it becomes
        // a single Key of length 2.
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0U) == 0x80U)
            ++length;
        // Gaps alternate, starting with first: hand("KV") gives K after 200 ms, then V after 400
        // ms.
        typed.push_back({Key::Kind::Char, text.substr(i, length), (n++ % 2 == 0) ? first : second});
        i += length;
    }
    return typed;
}

std::vector<Key> scanner(const std::string& text)
{
    return keys(text, 2ms, 5ms);
}

std::vector<Key> hand(const std::string& text)
{
    return keys(text, 200ms, 400ms);
}

// The default gap of 3 ms is scanner speed, so an Enter after scanner() stays inside the fast run.
Key enter(std::chrono::milliseconds gap = 3ms)
{
    return {Key::Kind::Enter, {}, gap};
}

Key backspace(std::chrono::milliseconds gap = 300ms)
{
    return {Key::Kind::Backspace, {}, gap};
}

Key escape(std::chrono::milliseconds gap = 300ms)
{
    return {Key::Kind::Escape, {}, gap};
}

// Nothing typed for that long.
Key quiet(std::chrono::milliseconds gap)
{
    return {Key::Kind::Quiet, {}, gap};
}

std::vector<Key> operator+(std::vector<Key> first, const std::vector<Key>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

std::vector<Key> operator+(std::vector<Key> first, const Key& then)
{
    first.push_back(then);
    return first;
}

// Slots count from zero while typed tile numbers count from one: a typed "2" expects pick(1), and
// "12" expects pick(11).
ScanAction pick(std::size_t slot)
{
    return {ScanAction::Kind::Pick, {}, slot};
}

ScanAction scan(std::string code, std::optional<std::size_t> slot = std::nullopt)
{
    return {ScanAction::Kind::Scan, std::move(code), slot};
}

// Feeds the keys as a face does. With timer, the face's timer calls
// timePassed() at each deadline before the next key; without, the timer is
// late and the key comes first.
std::vector<ScanAction> feed(ScanInput& input, const std::vector<Key>& typed, bool timer = true)
{
    std::vector<ScanAction> actions;
    const auto add
        = [&actions](const std::vector<ScanAction>& more) { actions.insert(actions.end(), more.begin(), more.end()); };
    // Starts at the clock's epoch, so each key's time is the running sum of the gaps before it.
    Clock::time_point now{};
    for (const Key& key : typed) {
        now += key.gap;
        // Checked before the key is given. With timer off, a key that comes after the pause is
        // handed over first, and the case AKeyAfterThePauseWithTheTimerLate expects ScanInput
        // itself to settle the pick then.
        if (const auto due = input.deadline(); timer && due && *due <= now)
            add(input.timePassed(*due));
        switch (key.kind) {
        case Key::Kind::Char:
            add(input.typed(key.text, now));
            break;
        case Key::Kind::Enter:
            add(input.enter(now));
            break;
        case Key::Kind::Backspace:
            add(input.backspace(now));
            break;
        case Key::Kind::Escape:
            // escape() returns no actions, so nothing is added.
            input.escape();
            break;
        case Key::Kind::Quiet:
            break;
        }
    }
    return actions;
}

struct Case {
    const char* name;
    std::size_t tiles;
    std::vector<Key> typed;
    std::vector<ScanAction> expected;
    bool timer = true;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ScanInputCases : public ::testing::TestWithParam<Case> {};

TEST_P(ScanInputCases, GivesTheActions)
{
    const Case& c = GetParam();
    // The tile count decides which numbers are picks: with 4 tiles, "9" is not a tile and is
    // expected as a plain code.
    ScanInput input(c.tiles);
    EXPECT_EQ(feed(input, c.typed, c.timer), c.expected);
}

// Longer than a code may be. The too-long cases expect one byte past kMaxCodeBytes to be kept, and
// backspaces to count against everything typed: after 200 − kMaxCodeBytes − 1 backspaces,
// kMaxCodeBytes + 1 characters remain and it is still too long, while one more backspace leaves
// exactly the longest code.
const auto kLong = std::string(200, 'A');

INSTANTIATE_TEST_SUITE_P(
    Keys, ScanInputCases,
    ::testing::Values(
        Case{"ScannerSpeed", 4, scanner("KV-0001") + enter(), {scan("KV-0001")}},
        Case{"HandSpeed", 4, hand("KV-0001") + enter(400ms), {scan("KV-0001")}},
        Case{"HandSpeedAfterAPick",
             4,
             hand("2") + quiet(600ms) + hand("KV-7") + enter(300ms),
             {pick(1), scan("KV-7", 1)}},
        Case{"ScannerAfterAPick",
             4,
             hand("3") + quiet(line::kPickPause) + scanner("KV-0009") + enter(),
             {pick(2), scan("KV-0009", 2)}},
        Case{"ATilesNumberFollowedFastIsPartOfTheCode", 4, hand("2") + scanner("KV") + enter(), {scan("2KV")}},
        Case{"AKeyAfterThePauseWithTheTimerLate",
             4,
             hand("2") + keys("K", 600ms, 600ms) + enter(),
             {pick(1), scan("K", 1)},
             false},
        Case{"DigitsAtHandSpeedAreACode", 4, hand("3141") + enter(), {scan("3141")}},
        Case{"DigitsAtScannerSpeedAreACode", 4, scanner("12345678") + enter(), {scan("12345678")}},
        Case{"ATilesNumberThenACodeAtScannerSpeed", 4, scanner("3KV") + enter(), {scan("3KV")}},
        Case{"DigitsThenEnterPick", 4, hand("2") + enter(100ms) + scanner("KV") + enter(), {pick(1), scan("KV", 1)}},
        Case{"APickIsForTheNextCodeOnly",
             4,
             hand("2") + enter(100ms) + scanner("KV") + enter() + scanner("KW") + enter(),
             {pick(1), scan("KV", 1), scan("KW")}},
        Case{"TwoDigitTile", 16, hand("12") + quiet(1s) + scanner("KV") + enter(), {pick(11), scan("KV", 11)}},
        Case{"ANumberThatIsNoTileIsACode", 4, hand("9") + enter(), {scan("9")}},
        Case{"ANumberThatIsNoTileWaitsNoPause", 4, hand("5") + quiet(1s) + hand("1") + enter(), {scan("51")}},
        Case{"ZeroIsNoTile", 4, hand("01") + quiet(1s) + enter(), {scan("01")}},
        Case{"APickThenAnother",
             4,
             hand("2") + quiet(1s) + hand("3") + quiet(1s) + scanner("X") + enter(),
             {pick(1), pick(2), scan("X", 2)}},
        Case{"Cyrillic", 4, hand("Иван Петров") + enter(), {scan("Иван Петров")}},
        Case{"CyrillicAtScannerSpeed", 4, scanner("ЗН-Ё42") + enter(), {scan("ЗН-Ё42")}},
        Case{"BackspaceRemovesTheLastCharacter",
             4,
             hand("KV-01x") + backspace() + hand("1") + enter(),
             {scan("KV-011")}},
        Case{"BackspaceRemovesAWholeCyrillicLetter",
             4,
             hand("Ивж") + backspace() + backspace() + hand("a") + enter(),
             {scan("Иa")}},
        Case{"BackspaceOnNothing", 4, std::vector<Key>{backspace()} + hand("K") + enter(), {scan("K")}},
        Case{"BackspaceInADigitRunThenAPause",
             4,
             hand("23") + backspace() + quiet(1s) + enter(),
             {pick(1), scan("", 1)}},
        Case{"EscapeClears", 4, hand("abc") + escape() + scanner("KV") + enter(), {scan("KV")}},
        Case{"EscapeClearsAPendingNumber", 4, hand("2") + escape(100ms) + quiet(1s) + enter(), {scan("")}},
        Case{"EnterAlone", 4, std::vector<Key>{enter()}, {scan("")}},
        Case{"TooLongKeepsJustOverTheLongest",
             4,
             scanner(kLong) + enter(),
             {scan(std::string(station::kMaxCodeBytes + 1, 'A'))}},
        Case{"TooLongStaysTooLongAfterBackspace",
             4,
             scanner(kLong) + std::vector<Key>(200 - station::kMaxCodeBytes - 1, backspace(3ms)) + enter(),
             {scan(std::string(station::kMaxCodeBytes + 1, 'A'))}},
        Case{"BackspacedToTheLongestIsACode",
             4,
             scanner(kLong) + std::vector<Key>(200 - station::kMaxCodeBytes, backspace(3ms)) + enter(),
             {scan(std::string(station::kMaxCodeBytes, 'A'))}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ScanInput, ShowsWhatIsTypedAndWhetherItIsTooLong)
{
    ScanInput input(4);
    feed(input, hand("KV-"));
    EXPECT_EQ(input.typedSoFar(), "KV-");
    EXPECT_FALSE(input.tooLong());
    // 203 characters are typed in all. The shown text must stay within kMaxCodeBytes + 4 bytes
    // while tooLong() reports the excess.
    feed(input, scanner(kLong));
    EXPECT_TRUE(input.tooLong());
    EXPECT_LE(input.typedSoFar().size(), station::kMaxCodeBytes + 4);
    // Enter ends the code, so both the shown text and the flag go back to empty.
    feed(input, {enter()});
    EXPECT_EQ(input.typedSoFar(), "");
    EXPECT_FALSE(input.tooLong());
}

TEST(ScanInput, ATilesNumberWaitsForItsPause)
{
    ScanInput input(4);
    // Kept away from the epoch so the deadline sum is checked against a nonzero start.
    const Clock::time_point typedAt{1s};
    EXPECT_FALSE(input.deadline());
    input.typed("2", typedAt);
    ASSERT_TRUE(input.deadline());
    EXPECT_EQ(*input.deadline(), typedAt + line::kPickPause);
    // One millisecond before the deadline, the digit is still only pending.
    EXPECT_TRUE(input.timePassed(typedAt + line::kPickPause - 1ms).empty());
    EXPECT_EQ(input.picked(), std::nullopt);
    // Exactly at the deadline, the digit becomes a pick, and the test then expects the typed text
    // and the deadline to be cleared.
    EXPECT_EQ(input.timePassed(typedAt + line::kPickPause), std::vector<ScanAction>{pick(1)});
    EXPECT_EQ(input.picked(), 1U);
    EXPECT_FALSE(input.deadline());
    EXPECT_EQ(input.typedSoFar(), "");
}

}  // namespace
}  // namespace korv
