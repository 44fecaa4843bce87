#include "dispatch/OwnerSafeLock.h"

namespace korv {

OwnerSafeLock::OwnerSafeLock(RequestQueue& requests, std::mutex& mutex) : requests_(requests), mutex_(mutex)
{
    if (requests_.onOwnerThread())
        requests_.waitUntil([this] { return mutex_.try_lock(); });
    else
        mutex_.lock();
}

OwnerSafeLock::~OwnerSafeLock()
{
    mutex_.unlock();
    requests_.wake();
}

}  // namespace korv
