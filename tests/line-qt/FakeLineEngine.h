#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "line/LineEngine.h"

namespace korv::test {

// An engine whose view the test sets: each change calls the window's
// changed() on the test's thread (or any other the test calls from), as an
// engine's threads do.
class FakeLineEngine : public line::LineEngine {
public:
    void start(std::function<void()> changed) override
    {
        const std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
        ++starts_;
    }

    line::StationView view() const override
    {
        const std::lock_guard lock(mutex_);
        return view_;
    }

    std::vector<std::string> busySlots() const override
    {
        const std::lock_guard lock(mutex_);
        return busy_;
    }

    void stop() override { ++stops_; }

    // What the window gave the engine, in order: "scan <slot or -> <code>",
    // "pick <slot>".
    void scan(std::string code, std::optional<std::size_t> slot) override
    {
        const std::lock_guard lock(mutex_);
        given_.push_back("scan " + (slot ? std::to_string(*slot) : std::string("-")) + " " + code);
    }
    void pick(std::size_t slot) override
    {
        const std::lock_guard lock(mutex_);
        given_.push_back("pick " + std::to_string(slot));
    }
    std::vector<std::string> given() const
    {
        const std::lock_guard lock(mutex_);
        return given_;
    }

    // Changes the view and tells the window.
    void change(const std::function<void(line::StationView&)>& edit)
    {
        std::function<void()> changed;
        {
            const std::lock_guard lock(mutex_);
            edit(view_);
            changed = changed_;
        }
        if (changed)
            changed();
    }

    void setBusy(std::vector<std::string> names)
    {
        const std::lock_guard lock(mutex_);
        busy_ = std::move(names);
    }

    int starts() const
    {
        const std::lock_guard lock(mutex_);
        return starts_;
    }
    int stops() const { return stops_; }

private:
    mutable std::mutex mutex_;
    std::function<void()> changed_;
    line::StationView view_;
    std::vector<std::string> busy_;
    std::vector<std::string> given_;
    int starts_ = 0;
    std::atomic<int> stops_{0};
};

}  // namespace korv::test
