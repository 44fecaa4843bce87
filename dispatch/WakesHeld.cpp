#include "dispatch/WakesHeld.h"

#include "dispatch/WindowDispatcher.h"

namespace korv {
namespace {

// The hold a thread is in, if any: whose wake-ups it holds, and whether one is owed.
struct HeldWakes {
    const WindowDispatcher* dispatcher = nullptr;
    bool owed = false;
};
thread_local HeldWakes t_held;

} // namespace

WakesHeld::WakesHeld(WindowDispatcher& dispatcher)
    : dispatcher_(dispatcher), outerDispatcher_(t_held.dispatcher), outerOwed_(t_held.owed)
{
    t_held = {&dispatcher_, false};
}

WakesHeld::~WakesHeld()
{
    const bool owed = t_held.owed;
    t_held = {outerDispatcher_, outerOwed_};
    // Goes to an outer hold of the same dispatcher, if there is one.
    if (owed)
        dispatcher_.wakeOwner();
}

bool WakesHeld::putOff(const WindowDispatcher& dispatcher)
{
    if (t_held.dispatcher != &dispatcher)
        return false;
    t_held.owed = true;
    return true;
}

void WakesHeld::wokenAtOnce(const WindowDispatcher& dispatcher)
{
    if (t_held.dispatcher == &dispatcher)
        t_held.owed = false;
}

} // namespace korv
