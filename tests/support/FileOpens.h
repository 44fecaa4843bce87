#pragma once

// Counts the opens of one file, as the system tells them (inotify): a test
// sees a program try a port again without the program saying so.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace korv::test {

class FileOpens {
public:
    explicit FileOpens(const std::string& path) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
    }
    ~FileOpens()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    bool watching() const { return watching_; }

    // Forgets the opens told so far.
    void forget()
    {
        while (read() > 0) {}
    }

    // Waits until the file has been opened that many times more, within limit.
    bool waitFor(int more, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (more > 0) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            more -= read();
        }
        return true;
    }

private:
    // The opens told now; 0 when none are waiting.
    int read()
    {
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(fd_, events, sizeof events);
        int opens = 0;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        return opens;
    }

    int fd_;
    bool watching_ = false;
};

}  // namespace korv::test
