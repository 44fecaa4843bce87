#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "link/Link.h"

namespace korv {

// n inputs, m outputs: a value at any input fires outputs 0 to m-1 in this
// order, each with its own copy.
class FanOut {
public:
    FanOut(int inputs, int outputs);

    Operation in(int k);
    EventOut& out(int k) { return outs_.at(static_cast<std::size_t>(k)); }

    void take(const TData& value) const;

private:
    int inputs_;
    std::vector<EventOut> outs_;
};

// Triggered by any value, which it discards; fires its data input's value
// when that is connected and yields a value, else its fixed value.
class FixedSource {
public:
    explicit FixedSource(TData fixed) : fixed_(std::move(fixed)) {}

    Operation in();
    DataIn& data() { return data_; }
    EventOut& out() { return out_; }

    void trigger() const;

private:
    TData fixed_;
    DataIn data_;
    EventOut out_;
};

// Keeps a copy of the last value stored, chain and all; a read hands out a
// copy (empty before the first store). Stores and reads may come from
// different threads.
class ValueCell {
public:
    Operation store();
    Getter read();

    void put(TData value);
    TData get() const;

private:
    mutable std::mutex mutex_;
    TData value_;
};

// For each value, reads a route number from its data input and fires that
// one route with the value; a number outside the routes fires nothing.
class RoutingSwitch {
public:
    explicit RoutingSwitch(int routes);

    Operation in();
    DataIn& route() { return route_; }
    EventOut& out(int k) { return outs_.at(static_cast<std::size_t>(k)); }

    void take(TData value) const;

private:
    DataIn route_;
    std::vector<EventOut> outs_;
};

// An enclosed graph seen from outside through numbered ports: inputs,
// events, data inputs (read from inside) and value outputs (read from
// outside). Sub-schemes are built on it through TypedSubScheme below, which
// names the ports.
class SubScheme {
public:
    SubScheme(int inputs, int events, int dataInputs, int valueOutputs);
    virtual ~SubScheme() = default;
    SubScheme(const SubScheme&) = delete;
    SubScheme& operator=(const SubScheme&) = delete;

    Operation input(int k);
    EventOut& event(int k) { return events_.at(static_cast<std::size_t>(k)); }
    DataIn& dataInput(int k) { return dataInputs_.at(static_cast<std::size_t>(k)); }
    Getter valueOutput(int k);

    // Delivers a value to input k, as a link would.
    virtual void onInput(int k, const TData& value) = 0;
    virtual TData value(int k) const;

protected:
    const EventOut& eventOut(int k) const { return events_.at(static_cast<std::size_t>(k)); }
    const DataIn& dataIn(int k) const { return dataInputs_.at(static_cast<std::size_t>(k)); }

private:
    int inputs_;
    int valueOutputs_;
    std::vector<EventOut> events_;
    std::vector<DataIn> dataInputs_;
};

// A sub-scheme's ports of one kind are an enumeration whose values are the
// port numbers, 0 up; next to it, portCount(Port{}) says how many there are.
// A kind of port a sub-scheme does not have is NoPort.
enum class NoPort {};
constexpr int portCount(NoPort)
{
    return 0;
}

template <class Port> constexpr int portNumber(Port k)
{
    return static_cast<int>(k);
}

// Every port of one kind, in the order of their numbers.
template <class Port> constexpr std::array<Port, static_cast<std::size_t>(portCount(Port{}))> everyPort()
{
    std::array<Port, static_cast<std::size_t>(portCount(Port{}))> ports{};
    for (std::size_t k = 0; k < ports.size(); ++k)
        ports[k] = static_cast<Port>(k);
    return ports;
}

// A sub-scheme whose ports are named by one enumeration for each kind, so
// that a port is given by its name and a bare number names none. It is built
// with as many ports of each kind as the enumerations have. The numbered
// sub-scheme underneath is private: its int ports are out of reach, hidden
// by the typed ones, and its numbered input and value reach the typed
// onInput and value that a sub-scheme implements.
template <class Input, class Event, class DataInput, class ValueOutput> class TypedSubScheme : private SubScheme {
public:
    Operation input(Input k) { return SubScheme::input(portNumber(k)); }
    EventOut& event(Event k) { return SubScheme::event(portNumber(k)); }
    DataIn& dataInput(DataInput k) { return SubScheme::dataInput(portNumber(k)); }
    Getter valueOutput(ValueOutput k) { return SubScheme::valueOutput(portNumber(k)); }

    // Delivers a value to input k, as a link would.
    virtual void onInput(Input k, const TData& value) = 0;
    virtual TData value(ValueOutput) const { return {}; }

protected:
    TypedSubScheme()
        : SubScheme(portCount(Input{}), portCount(Event{}), portCount(DataInput{}), portCount(ValueOutput{}))
    {
    }

    const EventOut& eventOut(Event k) const { return SubScheme::eventOut(portNumber(k)); }
    const DataIn& dataIn(DataInput k) const { return SubScheme::dataIn(portNumber(k)); }

private:
    void onInput(int k, const TData& value) final { onInput(static_cast<Input>(k), value); }
    TData value(int k) const final { return value(static_cast<ValueOutput>(k)); }
};

}  // namespace korv
