#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "support/Process.h"

namespace korv::test {

// A program of this project with its standard streams on a terminal of its
// own, as a person runs it. The test holds the terminal: it reads what is
// shown, and can stop the output as Ctrl-S does, which holds each of the
// program's writes to the terminal, on whichever thread, until it is started
// again. A program held so stands still at a known step while its other
// threads go on.
class TerminalProcess {
public:
    // env: "NAME=value" entries, each replacing the test's own of that name;
    // paused: with the output stopped from the start; echo: showing what is
    // typed, as a terminal does unless told otherwise; columns: its width.
    TerminalProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, bool paused = false, bool echo = false,
                    unsigned short columns = 80)
    {
        winsize size{24, columns, 0, 0};
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            return;
        termios settings{};
        tcgetattr(slave_, &settings);
        cfmakeraw(&settings);
        settings.c_oflag |= OPOST | ONLCR;
        if (echo)
            settings.c_lflag |= ECHO;
        tcsetattr(slave_, TCSANOW, &settings);
        if (paused)
            pause();
        // Other programs the test starts do not get the terminal.
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            posix_spawn_file_actions_adddup2(&actions, slave_, fd);

        SpawnLists lists(program, args, env);
        if (posix_spawn(&pid_, lists.argv()[0], &actions, nullptr, lists.argv(), lists.envp()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TerminalProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Stops the terminal's output, as Ctrl-S does: every write from now on waits.
    bool pause() const { return tcflow(slave_, TCOOFF) == 0; }
    // Restarts it, as Ctrl-Q does: the writes held go on.
    bool resume() const { return tcflow(slave_, TCOON) == 0; }

    void signal(int number) const
    {
        if (pid_ > 0 && !status_)
            ::kill(pid_, number);
    }

    // How many threads the program runs now (0 once it has ended).
    std::size_t threads() const
    {
        std::error_code error;
        std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid_) + "/task", error);
        return error ? 0 : static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
    }

    // The exit status (128 + signal for a signal), or nothing if still
    // running after limit; reads what the terminal shows meanwhile.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_ && pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            read(10);
        }
        while (read(0)) {}
        return status_;
    }

    // Whether the terminal shows what is typed now.
    bool echoes() const
    {
        termios settings{};
        return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // Types text at the terminal, as a person or a barcode scanner does.
    bool type(const std::string& text) const
    {
        return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Reads what the terminal shows until seen() holds (it looks at
    // shown()); false if it does not hold once limit has passed, or once
    // the program has ended and all it showed has been read.
    bool readUntil(const std::function<bool()>& seen, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!seen()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (!read(10) && ended())
                return seen();
        }
        return true;
    }

    // Everything the terminal has shown so far (after wait(): everything).
    const std::string& shown() const { return shown_; }

private:
    bool ended()
    {
        int status = 0;
        if (!status_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_.has_value();
    }

    // False when nothing came within timeoutMs.
    bool read(int timeoutMs)
    {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        shown_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;  // kept, so that the terminal outlives the program
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string shown_;
};

}  // namespace korv::test
