#pragma once

// A serial device held by another program, as a terminal program holds it:
// opened and locked, so that a program that opens ports finds it busy until
// it is let go.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace korv::test {

class HeldPort {
public:
    explicit HeldPort(const std::string& device)
        : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldPort() { letGo(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool held() const { return held_; }

    void letGo()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        held_ = false;
    }

private:
    int fd_;
    bool held_ = false;
};

}  // namespace korv::test
