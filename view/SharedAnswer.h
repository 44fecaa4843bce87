#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace korv::view {

// An answer to a request, as it is sent.
struct Answer {
    int status = 200;
    std::string body;
};

// One answer for every page that asks the same within a moment: twenty
// open pages asking each second cost the database a few queries a second,
// not twenty. A request that comes while the answer is being made waits
// for that one rather than making its own.
class SharedAnswers {
public:
    explicit SharedAnswers(std::chrono::milliseconds fresh) : fresh_(fresh) {}

    Answer get(const std::string& question, const std::function<Answer()>& make);

private:
    struct Entry {
        std::shared_future<Answer> answer;
        std::chrono::steady_clock::time_point made;
        bool done = false;
    };

    const std::chrono::milliseconds fresh_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace korv::view
