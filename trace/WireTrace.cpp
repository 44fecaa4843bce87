#include "trace/WireTrace.h"

#include <cerrno>
#include <ctime>

#include "lang/Translate.h"

#include "host/Host.h"

namespace korv {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr std::size_t kFileBuffer = 64 * 1024;

}  // namespace

std::string utcTimeText(std::chrono::system_clock::time_point when)
{
    // The date and the time of day both come from the one second `when` falls in:
    // taken apart from two readings, a heading begun at midnight could read 24:00:00.
    const auto second = std::chrono::floor<std::chrono::seconds>(when);
    const auto days = std::chrono::floor<std::chrono::days>(second);
    const std::chrono::year_month_day date(days);
    const std::chrono::hh_mm_ss time(second - days);
    char text[40];
    // NOLINTNEXTLINE(cert-err33-c): fits
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

std::shared_ptr<WireTrace> WireTrace::open(const std::string& path, const std::string& program, std::string& error,
                                           std::chrono::milliseconds writePeriod)
{
    errno = 0;
    std::FILE* file = host::openFile(path, "ab");
    if (file == nullptr) {
        error = lang::fill(lang::tr("cannot open the trace file %1: %2"),
                           {path, lang::systemErrorText(errno != 0 ? errno : ENOENT)});
        return nullptr;
    }
    // NOLINTNEXTLINE(cert-err33-c): without the buffer the file is only slower
    std::setvbuf(file, nullptr, _IOFBF, kFileBuffer);
    std::shared_ptr<WireTrace> trace(new WireTrace(file, writePeriod));
    trace->note("-",
                program + ": wire trace begun " + utcTimeText(std::chrono::system_clock::now())
                    + "; times in seconds since then on a monotonic clock; write: bytes handed to the "
                      "port, read: bytes taken from it, each with its offset, in hex and as text");
    return trace;
}

WireTrace::WireTrace(std::FILE* file, std::chrono::milliseconds writePeriod)
    : file_(file),
      writePeriod_(writePeriod),
      start_(Clock::now()),
      writer_([this] { writeRecords(); })
{
}

WireTrace::~WireTrace()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    writer_.join();
    std::fclose(file_);  // NOLINT(cert-err33-c): nowhere to report
}

void WireTrace::written(std::string_view port, std::string_view bytes)
{
    add(Kind::Written, port, bytes);
}

void WireTrace::read(std::string_view port, std::string_view bytes)
{
    add(Kind::Read, port, bytes);
}

void WireTrace::note(std::string_view port, std::string_view text)
{
    add(Kind::Note, port, text);
}

void WireTrace::add(Kind kind, std::string_view port, std::string_view text)
{
    const Clock::time_point at = Clock::now();
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({at, kind, std::string(port), std::string(text)});
        wake = kind == Kind::Note && !noteWaiting_;
        noteWaiting_ = noteWaiting_ || kind == Kind::Note;
    }
    // Bytes wait for the writer's next round; waking it for each would cost
    // the caller a system call.
    if (wake)
        wake_.notify_one();
}

void WireTrace::writeRecords()
{
    std::vector<Record> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, writePeriod_, [this] { return closing_ || noteWaiting_; });
        batch.swap(pending_);
        noteWaiting_ = false;
        const bool last = closing_;
        lock.unlock();
        for (const Record& record : batch) {
            const std::string text = lines(record);
            // NOLINTNEXTLINE(cert-err33-c): a trace that cannot be written is only shorter
            std::fwrite(text.data(), 1, text.size(), file_);
        }
        if (!batch.empty())
            std::fflush(file_);  // NOLINT(cert-err33-c): a trace that cannot be written is only shorter
        batch.clear();
        lock.lock();
        if (last && pending_.empty())
            return;
    }
}

std::string WireTrace::lines(const Record& record) const
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(record.at - start_).count();
    char time[32];
    // NOLINTNEXTLINE(cert-err33-c): fits
    std::snprintf(time, sizeof time, "%6lld.%06lld ", static_cast<long long>(micros / 1000000),
                  static_cast<long long>(micros % 1000000));
    std::string head = time + record.port;
    if (record.kind == Kind::Note)
        return head + " " + record.text + "\n";
    head += record.kind == Kind::Written ? " write " : " read  ";
    const std::string_view bytes = record.text;
    std::string out;
    out.reserve((bytes.size() / kBytesPerLine + 1) * (head.size() + 4 + 2 + kBytesPerLine * 4 + 4));
    for (std::size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
        const std::string_view part = bytes.substr(offset, kBytesPerLine);
        out += head;
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(offset >> shift) & 0xF];
        out += ' ';
        for (std::size_t i = 0; i < kBytesPerLine; ++i) {
            out += ' ';
            if (i < part.size()) {
                const auto byte = static_cast<unsigned char>(part[i]);
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
            } else {
                out += "  ";
            }
        }
        out += "   ";
        for (const char c : part)
            out += c >= 0x20 && c < 0x7F ? c : '.';
        out += '\n';
    }
    return out;
}

}  // namespace korv
