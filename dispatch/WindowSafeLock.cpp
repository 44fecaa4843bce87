#include "dispatch/WindowSafeLock.h"

namespace korv {

WindowSafeLock::WindowSafeLock(WindowDispatcher& dispatcher, std::mutex& mutex)
    : dispatcher_(dispatcher), mutex_(mutex)
{
    if (dispatcher_.onWindowThread())
        dispatcher_.waitUntil([this] { return mutex_.try_lock(); });
    else
        mutex_.lock();
}

WindowSafeLock::~WindowSafeLock()
{
    mutex_.unlock();
    dispatcher_.wake();
}

} // namespace korv
