#include "ui/Controls.h"

// What both toolkits' controls do alike; the toolkit's part is in
// ui/qt/Controls.cpp or ui/win32/Controls.cpp.
namespace korv {

Control::Control(RequestQueue& requests, NativeControlPtr native) : requests_(requests), native_(std::move(native))
{
}

Control::~Control() = default;

Operation Control::setVisible()
{
    return [this](TData v) { switchState(Aspect::Visible, v.isSet()); };
}

Operation Control::setEnabled()
{
    return [this](TData v) { switchState(Aspect::Enabled, v.isSet()); };
}

void Control::switchState(Aspect aspect, bool on)
{
    onWindow([&] {
        if (!on)
            parkFocusIfHeld();
        apply(aspect, on);
        if (on)
            becameUsable();
    });
}

void PortList::reportChoice(std::int64_t index)
{
    if (index >= 0 && static_cast<std::uint64_t>(index) < entries_.size())
        entryChosen.fire(TData(entries_[static_cast<std::size_t>(index)]));
}

Operation ProgressBar::setPosition()
{
    return [this](TData v) {
        const std::int32_t position = v.toInt();
        const auto move = [this, position] { moveTo(position); };
        // The transfer moves the bar once per block, right before it sends
        // the next block: waiting for the window thread (busy painting, say)
        // would hold the block back, and so would waking it each time. The
        // request goes into the same queue as every other, so the window's
        // changes keep their order.
        if (requests_.onOwnerThread())
            onWindow(move);
        else
            unhurried_.post(move);
    };
}

Operation CheckValueField::setText()
{
    return [this](TData v) { set(v.toText()); };
}

Getter CheckValueField::getText()
{
    return [this] { return TData(get()); };
}

}  // namespace korv
