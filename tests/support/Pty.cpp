/*
 * Gives tests a pseudo-terminal to stand in for a serial port, plus a scratch directory that
 * cleans up after itself. The constructor opens a non-blocking master and keeps a slave descriptor
 * of its own. Writes and reads go through the master; send() retries against a deadline. The
 * receive calls are built on receiveAny(), which waits once and then drains the master. The lock,
 * exclusive-mode and line() queries act on the slave descriptor, line() decoding the kernel's
 * termios2 flags into plain fields. TempDir makes a unique directory with mkdtemp, creates entries
 * under it, and removes the whole tree on destruction.
 */
#include "support/Pty.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds the remaining time up to whole milliseconds, so a deadline 0.3 ms away still gives a 1 ms
// poll rather than 0. A deadline already passed gives 0, which callers take as expired.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Pty::Pty()
{
    // O_NONBLOCK makes write and read return EAGAIN instead of blocking, which the retry loop in
    // send() and the drain loop in receiveAny() depend on.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0)
        return;
    char name[128];
    // If any step fails, slave_ stays -1, so isOpen() reports false.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
        return;
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
}

Pty::~Pty()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

bool Pty::send(std::string_view bytes, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    while (!bytes.empty()) {
        // A short write loops to write the rest; a return of 0, EAGAIN or EINTR falls through to
        // waiting for room.
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const int left = msLeft(deadline);
        if (left == 0)
            return false;
        // The poll result is not checked: the loop tries the write again and checks the deadline
        // again either way.
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, left);
    }
    return true;
}

std::string Pty::receiveAny(std::chrono::milliseconds limit)
{
    std::string got;
    pollfd p{master_, POLLIN, 0};
    // Returns empty on timeout, on error, or when the only event is something other than input,
    // such as a hangup.
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0 || (p.revents & POLLIN) == 0)
        return got;
    char buffer[4096];
    // The non-blocking read ends the loop with EAGAIN or 0, so one call gathers everything
    // buffered at that moment, even beyond 4096 bytes.
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string Pty::receive(std::size_t count, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    std::string got;
    // Can return more than count, since each receiveAny() takes all that is waiting; for example,
    // count 4 with 10 bytes waiting gives 10.
    while (got.size() < count) {
        const int left = msLeft(deadline);
        if (left == 0)
            break;
        got += receiveAny(std::chrono::milliseconds(left));
    }
    return got;
}

std::string Pty::receiveUntilQuiet(std::chrono::milliseconds quiet)
{
    std::string got;
    // Each round waits up to quiet for new bytes, and the first empty round ends it. So there is
    // no overall bound while bytes keep arriving.
    for (std::string more = receiveAny(quiet); !more.empty(); more = receiveAny(quiet))
        got += more;
    return got;
}

void Pty::hangUp()
{
    if (master_ >= 0)
        ::close(master_);
    // Setting -1 keeps the destructor from closing the descriptor a second time.
    master_ = -1;
}

bool Pty::lockSlave()
{
    // LOCK_NB makes this return false at once when another descriptor holds the lock, instead of
    // waiting.
    return flock(slave_, LOCK_EX | LOCK_NB) == 0;
}

void Pty::unlockSlave()
{
    flock(slave_, LOCK_UN);
}

bool Pty::exclusive() const
{
    int on = 0;
    // A failed ioctl counts as not exclusive.
    return ioctl(slave_, TIOCGEXCL, &on) == 0 && on != 0;
}

std::optional<Pty::Line> Pty::line() const
{
    // TCGETS2 reports the numeric rates in c_ispeed and c_ospeed, including rates that are not
    // among the fixed Bnnn values.
    struct termios2 t {};
    if (ioctl(slave_, TCGETS2, &t) != 0)
        return std::nullopt;
    Line line;
    line.inputRate = t.c_ispeed;
    line.outputRate = t.c_ospeed;
    line.rateGivenExactly = (t.c_cflag & CBAUD) == BOTHER;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        line.dataBits = 5;
        break;
    case CS6:
        line.dataBits = 6;
        break;
    case CS7:
        line.dataBits = 7;
        break;
    // CSIZE holds only four values, so this branch is CS8.
    default:
        line.dataBits = 8;
        break;
    }
    line.parity = (t.c_cflag & PARENB) != 0;
    line.stopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
    line.hardwareFlowControl = (t.c_cflag & CRTSCTS) != 0;
    line.softwareFlowControl = (t.c_iflag & (IXON | IXOFF)) != 0;
    line.ignoresModemLines = (t.c_cflag & CLOCAL) != 0;
    line.receiverOn = (t.c_cflag & CREAD) != 0;
    // Raw only if every listed flag is off; a single one, such as ICRNL, makes it false.
    line.rawInput = (t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) == 0
        && (t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | BRKINT)) == 0;
    line.rawOutput = (t.c_oflag & OPOST) == 0;
    line.minChars = t.c_cc[VMIN];
    line.timeTenths = t.c_cc[VTIME];
    return line;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "korv-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place; on failure path_ stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

std::string TempDir::link(const std::string& name, const std::string& target) const
{
    std::string at = path_ + "/" + name;
    std::error_code ec;
    // The path is returned whether or not the link could be made.
    std::filesystem::create_symlink(target, at, ec);
    return at;
}

std::string TempDir::file(const std::string& name, std::string_view content) const
{
    std::string at = path_ + "/" + name;
    std::ofstream(at, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return at;
}

std::string TempDir::dir(const std::string& name) const
{
    std::string at = path_ + "/" + name;
    std::error_code ec;
    std::filesystem::create_directories(at, ec);
    return at;
}

}  // namespace korv::test
