#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace korv {

// A record of everything that crosses the wire, for finding out after the
// fact why an update failed in the field: each byte written to and read from
// a serial device, in order, with the time on a monotonic clock, in hex with
// the printable text beside; the line settings as the system read them back;
// and the cause of each failure. One file may take several ports: each line
// names its port, so that one port's lines are one grep away.
//
//     12.804113 COM33 write 0000  56 45 52 53                                       VERS
//     12.815002 COM33 read  0000  4B 4F 52 56 41 4E 54 45 4D 49 53 20 4B 56 2D 31   KORVANTEMIS KV-1
//
// Any thread; each call's lines stay together. A whole update comes to about
// a megabyte.
class WireTrace {
public:
    // Opens path for appending and writes a heading naming program; empty,
    // with why in error, when it cannot be opened.
    static std::shared_ptr<WireTrace> open(const std::string& path, const std::string& program,
                                           std::string& error);
    ~WireTrace();
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    void written(std::string_view port, std::string_view bytes);
    void read(std::string_view port, std::string_view bytes);
    // One line of words: an open, the line settings, a close, a failure.
    void note(std::string_view port, std::string_view text);

private:
    using Clock = std::chrono::steady_clock;
    explicit WireTrace(std::FILE* file);
    void bytes(std::string_view port, const char* direction, std::string_view bytes);
    // With mutex_ held.
    std::string stamp(std::string_view port) const;
    void flushNowAndThen(bool now);

    std::mutex mutex_;
    std::FILE* file_;
    const Clock::time_point start_;
    Clock::time_point flushed_;
};

} // namespace korv
