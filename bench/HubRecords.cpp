// Records for the loader's benchmark (bench/hub), written as stations write
// them:
//   korvantemis-hub-records backlog FOLDER STATIONS RECORDS
//       a month's backlog: RECORDS records spread over STATIONS stations'
//       files, as fast as the disk takes them
//   korvantemis-hub-records live FOLDER STATIONS SLOTS SECONDS PER_SLOT_SECOND TIMES
//       STATIONS stations of SLOTS slots, each slot ending an attempt every
//       1/PER_SLOT_SECOND s for SECONDS s; each record is appended and synced
//       as a station does, and TIMES gets "attempt_id<TAB>unix time of the sync".

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "records/Record.h"

namespace {

// Builds a random identifier in the version-4 UUID layout of 8-4-4-4-12 hex digits; the first 16
// digits come from a and the rest from b, each taken low nibble first.
std::string uuid(std::mt19937_64& random)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    const std::uint64_t a = random();
    const std::uint64_t b = random();
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += '-';
        unsigned nibble = static_cast<unsigned>(((i < 16 ? a : b) >> (4 * (i % 16))) & 0xF);
        // Digit 12 begins the third group and is fixed at 4. Digit 16 begins the fourth and keeps
        // only its two low bits under a set high bit, so a random 0xE becomes 0xA, written 'a'.
        if (i == 12)
            nibble = 4;
        if (i == 16)
            nibble = 8 | (nibble & 3);
        id += kHex[nibble];
    }
    return id;
}

// Pads a non-negative number to two digits: 7 gives "07", and 12 stays "12".
std::string two(long n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Each call draws three numbers from random, one for the result and two for the identifier, so a
// fixed seed gives the same records in the same order.
korv::records::Record record(long n, int station, int slot, std::mt19937_64& random)
{
    korv::records::Record r;
    // n counts seconds into a 30-day month and wraps after it. For example, n = 90061 gives day 2,
    // hour 1, minute 1, second 1, which is "2026-11-02T01:01:01+03:00".
    const long second = n % (30L * 86400);
    r.time = "2026-11-" + two(1 + second / 86400) + "T" + two(second / 3600 % 24) + ":" + two(second / 60 % 60) + ":"
        + two(second % 60) + "+03:00";
    r.station = "Линия 1, стенд " + std::to_string(station + 1);
    r.slot = std::to_string(slot + 1);
    r.port = "/dev/ttyUSB" + std::to_string(slot);
    r.path = r.port;
    r.usbId = "0403:6001";
    r.serialNumber = "FT" + std::to_string(100000 + slot);
    r.socket = "1-1." + std::to_string(slot + 1);
    r.identity = "KORV KV-12 8.6";
    r.model = "KV-12";
    r.version = "8.6";
    r.image = "built-in";
    r.imageSha256 = "4f1c0e5e9a3b7d2c8e6f0a1b3c5d7e9f1a2b3c4d5e6f708192a3b4c5d6e7f809";
    // About one record in 20 is a failed attempt, with fewer blocks and seconds.
    const bool failed = random() % 20 == 0;
    r.result = failed ? "timeout" : "updated";
    r.reason = failed ? "the device stopped answering" : "";
    r.blocks = failed ? 312 : 1016;
    r.seconds = failed ? 12.3 : 34.1;
    // The label grows with n, so each record has a label of its own.
    r.label = "KV-" + std::to_string(1000000 + n);
    r.operator_ = "Иванова";
    r.workOrder = "ЗН-2026-11";
    r.attemptId = uuid(random);
    // Station identifiers differ only in their last digit, which is the station number modulo 10.
    r.stationId = "00000000-0000-4000-8000-00000000000" + std::to_string(station % 10);
    return r;
}

int backlog(const std::filesystem::path& folder, int stations, long records)
{
    // The seed is fixed, so every run writes the same backlog.
    std::mt19937_64 random(1);
    std::vector<std::FILE*> files;
    for (int s = 0; s < stations; ++s) {
        std::filesystem::create_directories(folder / std::to_string(s + 1));
        files.push_back(std::fopen((folder / std::to_string(s + 1) / "stand 2026-11.jsonl").c_str(), "wb"));
        if (files.back() == nullptr)
            return 1;
    }
    for (long n = 0; n < records; ++n) {
        // Records go round the stations in turn, and each station's consecutive records step
        // through 16 slots. With 3 stations, n = 0 to 2 use slot 0 and n = 3 uses slot 1.
        const int station = static_cast<int>(n % stations);
        const std::string line
            = korv::records::recordJsonLine(record(n, station, static_cast<int>(n / stations % 16), random));
        if (std::fwrite(line.data(), 1, line.size(), files[static_cast<std::size_t>(station)]) != line.size())
            return 1;
    }
    bool closed = true;
    // fclose comes before the &&, so every file is closed even after an earlier one fails.
    for (std::FILE* f : files)
        closed = std::fclose(f) == 0 && closed;
    return closed ? 0 : 1;
}

int live(const std::filesystem::path& folder, int stations, int slots, double seconds, double perSlotSecond,
         const char* times)
{
    std::FILE* out = std::fopen(times, "w");
    if (out == nullptr)
        return 1;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(stations));
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < stations; ++s) {
        threads.emplace_back([=, &failed] {
            // Each thread has its own generator, seeded by its station, so threads share no random
            // state.
            std::mt19937_64 random(static_cast<unsigned>(s) + 7);
            std::filesystem::create_directories(folder / std::to_string(s + 1));
            const int fd = ::open((folder / std::to_string(s + 1) / "stand 2026-12.jsonl").c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            // A station ends slots times perSlotSecond attempts a second. For example, 16 slots at
            // 0.5 each give 8 a second, a period of 0.125 s.
            const auto period = std::chrono::duration<double>(1.0 / (perSlotSecond * slots));
            long n = 0;
            // Each tick is a fixed step from the start all threads share, so sleep_until keeps the
            // pace even after a late write or sync. The loop ends once the next tick reaches
            // seconds.
            for (auto next = start; next - start < std::chrono::duration<double>(seconds);
                 next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period)) {
                std::this_thread::sleep_until(next);
                const korv::records::Record r = record(n, s, static_cast<int>(n % slots), random);
                ++n;
                const std::string line = korv::records::recordJsonLine(r);
                // A failed write or sync marks the run failed and leaves no time line for that
                // attempt, but the thread keeps its pace.
                if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
                    failed = true;
                    continue;
                }
                // This is Unix time from the system clock, unlike the steady clock used for
                // pacing.
                const double synced
                    = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
                if (std::fprintf(out, "%s\t%.6f\n", r.attemptId.c_str(), synced) < 0)
                    failed = true;
            }
            ::close(fd);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // The exit status is 0 only if the times file closes and no thread failed.
    return std::fclose(out) == 0 && !failed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // The program's name is dropped, and each mode needs an exact count of arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "backlog")
        return backlog(args[1], std::stoi(args[2]), std::stol(args[3]));
    if (args.size() == 7 && args[0] == "live")
        return live(args[1], std::stoi(args[2]), std::stoi(args[3]), std::stod(args[4]), std::stod(args[5]),
                    args[6].c_str());
    (void)std::fputs("usage: korvantemis-hub-records backlog FOLDER STATIONS RECORDS\n"
                     "       korvantemis-hub-records live FOLDER STATIONS SLOTS SECONDS PER_SLOT_SECOND TIMES\n",
                     stderr);
    // Any other command line prints the usage and exits with 2.
    return 2;
}
