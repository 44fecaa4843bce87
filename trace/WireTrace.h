#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korv {

// "2026-12-13 05:30:01 UTC": the second that `when` falls in, as a trace's
// heading tells when the trace began.
std::string utcTimeText(std::chrono::system_clock::time_point when);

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
// a megabyte. A call only notes what it is given, with the time; a thread of
// the trace's own writes the lines, so that the reader's path from a reply
// to the next block does not format or write a file.
class WireTrace {
public:
    // Lines of bytes are handed to the file at least this often, so that a
    // program that is killed leaves nearly all of its trace; notes go at once.
    static constexpr std::chrono::milliseconds kWritePeriod{200};

    // Opens path for appending and writes a heading naming program; empty,
    // with why in error, when it cannot be opened. writePeriod is other than
    // kWritePeriod only in tests.
    static std::shared_ptr<WireTrace> open(const std::string& path, const std::string& program, std::string& error,
                                           std::chrono::milliseconds writePeriod = kWritePeriod);
    ~WireTrace();  // writes what is left, then closes the file
    WireTrace(const WireTrace&) = delete;
    WireTrace& operator=(const WireTrace&) = delete;

    void written(std::string_view port, std::string_view bytes);
    void read(std::string_view port, std::string_view bytes);
    // One line of words: an open, the line settings, a close, a failure.
    void note(std::string_view port, std::string_view text);

private:
    using Clock = std::chrono::steady_clock;
    enum class Kind { Written, Read, Note };
    struct Record {
        Clock::time_point at;
        Kind kind;
        std::string port;
        std::string text;  // the bytes, or the note
    };

    WireTrace(std::FILE* file, std::chrono::milliseconds writePeriod);
    void add(Kind kind, std::string_view port, std::string_view text);
    void writeRecords();
    std::string lines(const Record& record) const;

    std::FILE* const file_;
    const std::chrono::milliseconds writePeriod_;
    const Clock::time_point start_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Record> pending_;  // in the order of the calls
    bool noteWaiting_ = false;     // a note goes to the file at once
    bool closing_ = false;
    std::thread writer_;  // last: started once the rest is there
};

}  // namespace korv
