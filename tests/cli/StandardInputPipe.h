#pragma once

// The test program's standard input made a pipe the test writes to, as a
// script or a scanner's program feeds the flasher; put back at the end. A
// program the test starts meanwhile reads the same pipe, and sees its end
// when the test closes it.

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korv::test {

class StandardInputPipe {
public:
#ifdef _WIN32
    StandardInputPipe() : saved_(GetStdHandle(STD_INPUT_HANDLE))
    {
        HANDLE read = nullptr;
        if (CreatePipe(&read, &write_, nullptr, 0)) {
            read_ = read;
            SetStdHandle(STD_INPUT_HANDLE, read_);
        }
    }
    ~StandardInputPipe()
    {
        close();
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        if (read_ != nullptr)
            CloseHandle(read_);
    }
    bool isOpen() const
    {
        return read_ != nullptr;
    }
    bool write(const std::string& bytes)
    {
        DWORD written = 0;
        return write_ != nullptr && WriteFile(write_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
            && written == bytes.size();
    }
    // The input's end, as a script that is done closes its output.
    void close()
    {
        if (write_ != nullptr)
            CloseHandle(write_);
        write_ = nullptr;
    }

private:
    HANDLE saved_;
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
#else
    StandardInputPipe() : saved_(::dup(STDIN_FILENO))
    {
        int fds[2];
        // The end written to stays with the test alone.
        if (saved_ >= 0 && ::pipe2(fds, O_CLOEXEC) == 0) {
            ::dup2(fds[0], STDIN_FILENO);
            ::close(fds[0]);
            write_ = fds[1];
        }
    }
    ~StandardInputPipe()
    {
        close();
        if (saved_ >= 0) {
            ::dup2(saved_, STDIN_FILENO);
            ::close(saved_);
        }
    }
    bool isOpen() const
    {
        return write_ >= 0;
    }
    bool write(const std::string& bytes)
    {
        return write_ >= 0 && ::write(write_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void close()
    {
        if (write_ >= 0)
            ::close(write_);
        write_ = -1;
    }

private:
    int saved_;
    int write_ = -1;
#endif
};

}  // namespace korv::test
