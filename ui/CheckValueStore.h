#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "dispatch/UnhurriedRequests.h"

namespace korv {

// The check-value field's text, kept apart from the control that shows it.
// The transfer sets and reads it for every image byte, on whichever thread
// drives the transfer: a set stores the text at once and a get after it
// returns the new text, with no wait for the window thread. The control
// catches up later: sets in a row cost one refresh, an unhurried request
// that runs among the window's other changes.
class CheckValueStore {
public:
    // show runs on the window thread with the text to put into the control.
    CheckValueStore(UnhurriedRequests& unhurried, std::string initial, std::function<void(const std::string&)> show);
    CheckValueStore(const CheckValueStore&) = delete;
    CheckValueStore& operator=(const CheckValueStore&) = delete;

    void set(std::string text);
    std::string get() const;

private:
    void refresh();  // window thread

    UnhurriedRequests& unhurried_;
    const std::function<void(const std::string&)> show_;
    mutable std::mutex mutex_;
    std::string text_;
    // From a set until the refresh it asked for has begun.
    std::atomic<bool> refreshPending_{false};
};

}  // namespace korv
