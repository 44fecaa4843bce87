#include "cli/InterruptWatcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace korv::cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

struct InterruptWatcher::Impl {
    sigset_t signals{};
    int signalFd = -1;
    int stopFd = -1;
    std::atomic<bool> interrupted{false};
    std::mutex mutex;  // held while onInterrupt runs
    std::function<void()> onInterrupt;
    std::thread thread;

    // Whether one of the signals has come and waits to be taken.
    bool waiting() const
    {
        sigset_t pending;
        if (signalFd < 0 || sigpending(&pending) != 0)
            return false;
        for (const int signal : kSignals) {
            if (sigismember(&pending, signal) == 1)
                return true;
        }
        return false;
    }

    void run()
    {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                // Signals not watched here may still interrupt the wait; any
                // other failure would repeat for ever, so the watching ends.
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            // Raised before the signal is taken, so that interrupted() tells
            // of it at every moment.
            interrupted = true;
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                std::lock_guard lock(mutex);
                if (onInterrupt)
                    onInterrupt();
            }
        }
    }
};

InterruptWatcher::InterruptWatcher() : impl_(std::make_unique<Impl>())
{
    sigemptyset(&impl_->signals);
    for (const int signal : kSignals)
        sigaddset(&impl_->signals, signal);
    pthread_sigmask(SIG_BLOCK, &impl_->signals, nullptr);
    impl_->signalFd = signalfd(-1, &impl_->signals, SFD_CLOEXEC);
    impl_->stopFd = eventfd(0, EFD_CLOEXEC);
    if (impl_->signalFd < 0 || impl_->stopFd < 0)
        giveUp();
}

void InterruptWatcher::giveUp()
{
    // Nobody would take the signals: let them end the program as usual
    // rather than leave it deaf to Ctrl-C.
    pthread_sigmask(SIG_UNBLOCK, &impl_->signals, nullptr);
    if (impl_->signalFd >= 0)
        ::close(impl_->signalFd);
    if (impl_->stopFd >= 0)
        ::close(impl_->stopFd);
    impl_->signalFd = impl_->stopFd = -1;
}

InterruptWatcher::~InterruptWatcher()
{
    if (impl_->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(impl_->stopFd, &one, sizeof one);
        impl_->thread.join();
    }
    if (impl_->signalFd >= 0)
        ::close(impl_->signalFd);
    if (impl_->stopFd >= 0)
        ::close(impl_->stopFd);
}

void InterruptWatcher::watch(std::function<void()> onInterrupt)
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->onInterrupt = std::move(onInterrupt);
    }
    if (impl_->signalFd < 0 || impl_->thread.joinable())
        return;
    try {
        impl_->thread = std::thread([this] { impl_->run(); });
    } catch (const std::system_error&) {
        giveUp();
    }
}

bool InterruptWatcher::interrupted() const
{
    // A signal that came before the watcher's thread began, or that it has
    // not taken yet, counts at once: else the caller could start work it
    // would have to undo (a port opened, a device asked) before hearing of it.
    return impl_->interrupted || impl_->waiting();
}

}  // namespace korv::cli
