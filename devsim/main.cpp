// korvantemis-devsim: a Korvantemis device's bootloader on a pseudo-terminal,
// for trying the program without hardware.

#include "devsim/Emulator.h"
#include "devsim/Failure.h"
#include "devsim/Log.h"
#include "devsim/Options.h"
#include "devsim/PortDirectory.h"
#include "devsim/Pty.h"
#include "devsim/SymbolicLink.h"
#include "version/Version.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace korv::devsim;
using Clock = std::chrono::steady_clock;

timespec until(Clock::time_point due, Clock::time_point now)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(due - now, Clock::duration::zero()));
    return timespec{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
}

int run(const Options& config)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
        fail("cannot block signals");
    }
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        fail("cannot watch signals");
    }

    Pty pty;
    std::optional<PortDirectory> portMap;
    if (!config.portMap.empty() || config.link.empty()) {
        portMap.emplace(config.portMap);
    }
    const std::string portName = "COM" + std::to_string(config.port.value_or(1));
    std::optional<SymbolicLink> portLink;
    if (portMap) {
        portLink.emplace(portMap->path() + "/" + portName, pty.path());
    }
    std::optional<SymbolicLink> link;
    if (!config.link.empty()) {
        link.emplace(config.link, pty.path());
    }
    // These lines are how whoever started the emulator learns where the port
    // is: without them there is no one to serve.
    if (std::printf("device %s\nport-map %s\nport %s\n", pty.path().c_str(), portMap ? portMap->path().c_str() : "-",
                    portMap ? portName.c_str() : "-")
            < 0
        || std::fflush(stdout) != 0) {
        fail("cannot write standard output");
    }

    Emulator emulator(config, pty);
    char buffer[4096];
    for (;;) {
        emulator.writeDue(Clock::now());
        const std::optional<Clock::time_point> due = emulator.nextDue();
        if (emulator.ending() && !due) {
            if (emulator.hangUp()) {
                pty.close();
            }
            emulator.reportUnreported();
            return 0;
        }
        timespec wait{};
        if (due) {
            wait = until(*due, Clock::now());
        }
        pollfd fds[3] = {
            {signalFd, POLLIN, 0}, {pty.closeWatch(), POLLIN, 0}, {emulator.ending() ? -1 : pty.master(), POLLIN, 0}};
        if (ppoll(fds, 3, due ? &wait : nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot wait for input");
        }
        if (fds[0].revents != 0) {
            // Bytes the program wrote before the signal was sent count: a
            // start command written just before it must show in the report.
            int waiting = 0;
            while (!emulator.ending() && ioctl(pty.master(), FIONREAD, &waiting) == 0 && waiting > 0) {
                const ssize_t n
                    = read(pty.master(), buffer, std::min(sizeof buffer, static_cast<std::size_t>(waiting)));
                if (n <= 0) {
                    break;
                }
                emulator.take(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
            }
            log("stopped by a signal");
            emulator.reportUnreported();
            return 0;
        }
        if (fds[1].revents != 0) {
            pty.portClosed();
        }
        if (fds[2].revents == 0) {
            continue;
        }
        const ssize_t n = read(pty.master(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            fail("cannot read from " + pty.path());
        }
        emulator.take(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const ParsedArguments parsed = parseArguments({argv + 1, argv + argc});
    switch (parsed.outcome) {
    case ParsedArguments::Outcome::Help:
        return std::fputs(usageText().c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case ParsedArguments::Outcome::Version:
        return std::printf("korvantemis-devsim %s\n", korv::kProjectVersion) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case ParsedArguments::Outcome::UsageError:
        // NOLINTNEXTLINE(cert-err33-c): nowhere to report
        std::fprintf(stderr, "korvantemis-devsim: %s\n\n%s", parsed.error.c_str(), usageText().c_str());
        return 2;
    case ParsedArguments::Outcome::Run:
        break;
    }
    try {
        return run(parsed.options);
    } catch (const std::exception& error) {
        log(error.what());
        return 1;
    }
}
