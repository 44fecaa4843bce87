#include "hub/FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace korv::hub {

FolderWatch::FolderWatch()
{
    // Stop signals are read from a descriptor, beside the folder's events,
    // so that a stop in the middle of a wait is seen at once.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signals_ = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    notify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
}

FolderWatch::~FolderWatch()
{
    if (notify_ >= 0)
        ::close(notify_);
    if (signals_ >= 0)
        ::close(signals_);
}

void FolderWatch::follow(const std::vector<std::filesystem::path>& folders)
{
    if (notify_ < 0)
        return;  // only the time wakes the loader then
    for (const auto& folder : folders)
        inotify_add_watch(notify_, folder.c_str(),
                          IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
                              | IN_DELETE_SELF | IN_ONLYDIR);
}

Wake FolderWatch::wait(std::chrono::milliseconds longest)
{
    std::array<pollfd, 2> fds{pollfd{signals_, POLLIN, 0}, pollfd{notify_, POLLIN, 0}};
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(longest.count()));
    if (ready <= 0)
        return Wake::Timeout;  // the time, or a signal that is not a stop
    if ((fds[0].revents & POLLIN) != 0) {
        signalfd_siginfo info{};
        if (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            return Wake::Stop;
    }
    // The events only wake the loader: it looks at every file's size anyway.
    std::array<char, 16384> events{};
    while (::read(notify_, events.data(), events.size()) > 0) {}
    return Wake::Changed;
}

}  // namespace korv::hub
