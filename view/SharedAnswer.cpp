/*
 * Keeps each answer under its question text for the fresh interval and lets concurrent askers
 * share one computation. The first asker stores a shared future under the lock, makes the answer
 * outside it, then fulfils the promise and marks the entry done. Later askers wait on the future
 * outside the lock.
 */
#include "view/SharedAnswer.h"

#include <iterator>

namespace korv::view {
namespace {

// Questions kept at most; the stale ones go first.
constexpr std::size_t kMostKept = 64;

}  // namespace

Answer SharedAnswers::get(const std::string& question, const std::function<Answer()>& make)
{
    std::promise<Answer> promise;
    {
        std::unique_lock lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (const auto found = entries_.find(question);
            found != entries_.end() && (!found->second.done || now - found->second.made < fresh_)) {
            const std::shared_future<Answer> answer = found->second.answer;
            lock.unlock();
            return answer.get();
        }
        if (entries_.size() >= kMostKept) {
            // Only finished, stale entries are dropped, so the map can still exceed kMostKept when
            // all of them are pending or fresh.
            for (auto e = entries_.begin(); e != entries_.end();)
                e = e->second.done && now - e->second.made >= fresh_ ? entries_.erase(e) : std::next(e);
        }
        entries_[question] = Entry{promise.get_future().share(), now, false};
    }
    Answer answer = make();
    promise.set_value(answer);
    const std::lock_guard lock(mutex_);
    auto& entry = entries_[question];
    // Freshness counts from when the answer was finished, not from when it was asked.
    entry.made = std::chrono::steady_clock::now();
    entry.done = true;
    return answer;
}

}  // namespace korv::view
