#include "ports/linux/InotifyWatchSource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace korv {
namespace {

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
// Without a stop event, stop() is seen within a wait this short.
constexpr int kStopCheckMs = 250;

// What is watched: a port map directory (KORVANTEMIS_PORT_MAP), and its
// name in its parent, so that a directory replaced or made again is
// followed; or a device directory (/dev), for tty nodes only.
class InotifySource final : public WatchSource {
public:
    enum class Watched { PortMap, TtyNodes };

    InotifySource(Watched watched, const std::string& directory)
    {
        if (watched == Watched::PortMap) {
            portMap_ = true;
            std::filesystem::path dir = std::filesystem::path(directory).lexically_normal();
            if (!dir.has_filename() && dir.has_parent_path())
                dir = dir.parent_path();
            dir_ = dir.string();
            name_ = dir.filename().string();
            parent_ = dir.has_parent_path() ? dir.parent_path().string() : std::string(".");
        } else {
            dir_ = directory;
        }
        stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }

    ~InotifySource() override
    {
        unwatch();
        if (stopFd_ >= 0)
            close(stopFd_);
    }

    InotifySource(const InotifySource&) = delete;
    InotifySource& operator=(const InotifySource&) = delete;

    bool watch() override
    {
        unwatch();
        inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotifyFd_ < 0)
            return false;
        if (portMap_)
            parentWatch_ = inotify_add_watch(inotifyFd_, parent_.c_str(), kEntryEvents | IN_ONLYDIR);
        dirWatch_ = inotify_add_watch(inotifyFd_, dir_.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
        if (dirWatch_ < 0) {
            unwatch();
            return false;
        }
        return true;
    }

    void unwatch() override
    {
        if (inotifyFd_ >= 0)
            close(inotifyFd_);
        inotifyFd_ = -1;
        dirWatch_ = -1;
        parentWatch_ = -1;
    }

    Ready wait(std::optional<std::chrono::milliseconds> timeout) override
    {
        int timeoutMs = timeout ? static_cast<int>(std::min<long long>(timeout->count(), INT_MAX)) : -1;
        pollfd fds[2];
        nfds_t count = 0;
        if (stopFd_ >= 0)
            fds[count++] = {stopFd_, POLLIN, 0};
        else if (timeoutMs < 0 || timeoutMs > kStopCheckMs)
            timeoutMs = kStopCheckMs;
        const nfds_t events = count;
        if (inotifyFd_ >= 0)
            fds[count++] = {inotifyFd_, POLLIN, 0};
        const int ready = poll(fds, count, timeoutMs);
        if (stopped_)
            return Ready::Stop;
        if (ready > 0 && stopFd_ >= 0 && fds[0].revents != 0) {
            // Not stopped: a wake, which the counter is emptied of.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(stopFd_, &count, sizeof count);
            if (woken_.exchange(false))
                return Ready::Woken;
        }
        if (ready <= 0 || inotifyFd_ < 0 || fds[events].revents == 0)
            return Ready::Nothing;
        return drain();
    }

    void stop() override
    {
        // Only an atomic store and a write: safe in a signal handler.
        stopped_ = true;
        if (stopFd_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
        }
    }

    void wake() override
    {
        woken_ = true;
        if (stopFd_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
        }
    }

private:
    // The directory's name in its parent came, went or was replaced: the
    // watch follows whatever directory has that name now.
    void rewatchDirectory()
    {
        const int watch = inotify_add_watch(inotifyFd_, dir_.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
        if (dirWatch_ >= 0 && watch != dirWatch_)
            inotify_rm_watch(inotifyFd_, dirWatch_);
        dirWatch_ = watch;
    }

    // Whether the event may change the port map.
    bool matters(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW)
            return true;
        const std::string entry = event.len > 0 ? std::string(event.name) : std::string();
        if (event.wd == dirWatch_) {
            if (event.mask & (IN_IGNORED | IN_MOVE_SELF)) {
                // Gone or moved away: a directory under the name again is
                // seen in the parent.
                if (event.mask & IN_MOVE_SELF)
                    inotify_rm_watch(inotifyFd_, dirWatch_);
                dirWatch_ = -1;
                return true;
            }
            return portMap_ || entry.rfind("tty", 0) == 0;
        }
        if (event.wd == parentWatch_) {
            if (event.mask & IN_IGNORED) {
                parentWatch_ = -1;
                return false;
            }
            if (entry != name_)
                return false;
            rewatchDirectory();
            return true;
        }
        return false;
    }

    // Reads every queued event. A watch that can no longer see anything is lost.
    Ready drain()
    {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        bool changed = false;
        for (;;) {
            const ssize_t got = read(inotifyFd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            if (got <= 0)
                return Ready::Lost;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                changed = matters(*event) || changed;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (dirWatch_ < 0 && parentWatch_ < 0)
            return Ready::Lost;
        return changed ? Ready::Change : Ready::Nothing;
    }

    bool portMap_ = false;
    std::string dir_;
    std::string parent_;
    std::string name_;
    int stopFd_ = -1;
    int inotifyFd_ = -1;
    int dirWatch_ = -1;
    int parentWatch_ = -1;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> woken_{false};
};

}  // namespace

std::unique_ptr<WatchSource> systemWatchSource()
{
    if (const char* map = std::getenv("KORVANTEMIS_PORT_MAP"))
        return std::make_unique<InotifySource>(InotifySource::Watched::PortMap, map);
    return ttyNodeWatchSource("/dev");
}

std::unique_ptr<WatchSource> ttyNodeWatchSource(const std::string& dir)
{
    return std::make_unique<InotifySource>(InotifySource::Watched::TtyNodes, dir);
}

}  // namespace korv
