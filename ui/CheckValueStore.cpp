#include "ui/CheckValueStore.h"

namespace korv {

CheckValueStore::CheckValueStore(UnhurriedRequests& unhurried, std::string initial,
                                 std::function<void(const std::string&)> show)
    : unhurried_(unhurried),
      show_(std::move(show)),
      text_(std::move(initial))
{
}

void CheckValueStore::set(std::string text)
{
    {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    if (!refreshPending_.exchange(true))
        unhurried_.post([this] { refresh(); });
}

std::string CheckValueStore::get() const
{
    std::lock_guard lock(mutex_);
    return text_;
}

void CheckValueStore::refresh()
{
    // Cleared before the text is read: a set from now on asks for another
    // refresh, so the control never keeps an older text than the store.
    refreshPending_.store(false);
    show_(get());
}

}  // namespace korv
