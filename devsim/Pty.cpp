/*
 * Opens a pseudo-terminal master and also opens its slave here, set to raw mode. An inotify watch
 * on the slave's device path reports each close of the port. writeAll keeps writing to the master
 * until every byte is out, retrying on EINTR and throwing on any other error.
 */
#include "devsim/Pty.h"

#include "devsim/Failure.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korv::devsim {

Pty::Pty()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        fail("cannot create a pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        fail("cannot name the pseudo-terminal");
    }
    path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        fail("cannot open " + path_);
    }
    termios settings{};
    if (tcgetattr(slave_, &settings) != 0) {
        fail("cannot read the settings of " + path_);
    }
    cfmakeraw(&settings);
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
        fail("cannot set " + path_ + " to raw mode");
    }
    closes_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watches closes in both read-write and read-only modes, so every close by the program is
    // seen.
    if (closes_ < 0 || inotify_add_watch(closes_, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        fail("cannot watch " + path_);
    }
}

void Pty::close()
{
    if (closes_ >= 0) {
        ::close(closes_);
        closes_ = -1;
    }
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void Pty::portClosed() const
{
    char events[4096];
    // Drains every queued close event from the non-blocking watch, so it becomes readable again
    // only after a new close. Exclusive use is then cleared on the slave.
    while (read(closes_, events, sizeof events) > 0) {}
    ioctl(slave_, TIOCNXCL);
}

void Pty::writeAll(std::string_view bytes) const
{
    while (!bytes.empty()) {
        // A partial write is allowed; the loop continues with the bytes not yet written.
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write to " + path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace korv::devsim
