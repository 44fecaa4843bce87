#include "cli/ScanReader.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace korv::cli {

struct ScanReader::Impl {
    InputLines::Take onLine;
    OnEnd onEnd;
    int stopFd = -1;
    std::thread thread;
    std::optional<termios> terminal;  // the settings to put back

    void run()
    {
        InputLines lines;
        char buffer[4096];
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                onEnd(errno);
                return;
            }
            if (fds[1].revents != 0)
                return;
            // A hang-up may leave bytes to read: read() says when they are done.
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                const int error = got < 0 ? errno : 0;
                lines.end(onLine);
                onEnd(error);
                return;
            }
            lines.add({buffer, static_cast<std::size_t>(got)}, onLine);
        }
    }
};

ScanReader::ScanReader(InputLines::Take onLine, OnEnd onEnd, bool echo) : impl_(std::make_unique<Impl>())
{
    impl_->onLine = std::move(onLine);
    impl_->onEnd = std::move(onEnd);
    termios settings{};
    if (!echo && ::tcgetattr(STDIN_FILENO, &settings) == 0) {
        termios quiet = settings;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0)
            impl_->terminal = settings;
    }
    impl_->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl_->stopFd < 0) {
        impl_->onEnd(errno);
        return;
    }
    impl_->thread = std::thread([this] { impl_->run(); });
}

ScanReader::~ScanReader()
{
    if (impl_->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(impl_->stopFd, &one, sizeof one);
        impl_->thread.join();
    }
    if (impl_->stopFd >= 0)
        ::close(impl_->stopFd);
    if (impl_->terminal)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &*impl_->terminal);
}

}  // namespace korv::cli
