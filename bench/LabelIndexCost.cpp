// What finding the labels already updated costs a station as it starts:
// RecordBook::updatedLabels() timed over a year of records, written as a
// station writes them (one JSON-lines file a month; the CSV files are not
// read and not made here).
//
//   korvantemis-label-index-cost [--lines N] [--folder DIR]
//
// Nine attempts in ten are updates, each with a label of its own; the rest
// failed attempts at labels already seen.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "records/RecordBook.h"

namespace {

namespace fs = std::filesystem;

int usage()
{
    // NOLINTNEXTLINE(cert-err33-c): nowhere else to report
    std::fputs("usage: korvantemis-label-index-cost [--lines N] [--folder DIR]\n", stderr);
    return 2;
}

std::string twoDigits(int n)
{
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

int main(int argc, char** argv)
{
    long lines = 1'000'000;
    fs::path folder = fs::temp_directory_path() / "korvantemis-label-index-cost";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--lines" && i + 1 < argc) {
            const std::string_view count = argv[++i];
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), lines);
            if (error != std::errc() || end != count.data() + count.size() || lines < 1)
                return usage();
        } else if (option == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            return usage();
        }
    }
    fs::remove_all(folder);
    fs::create_directories(folder);

    using korv::records::Record;
    Record r;
    r.station = "Линия 2";
    r.port = "COM33";
    r.path = "/dev/ttyUSB0";
    r.usbId = "0403:6001";
    r.serialNumber = "FT1234";
    r.socket = "pci-0000:00:14.0-usb-0:1.1:1.0-port0";
    r.identity = "KORVANTEMIS KV-12 8.5";
    r.model = "KV-12";
    r.version = "8.5";
    r.image = "built-in";
    r.imageSha256 = std::string(64, 'a');
    r.operator_ = "Иванова";
    r.workOrder = "WO-2026-117";
    std::uintmax_t bytes = 0;
    const long perMonth = (lines + 11) / 12;
    for (int month = 1; month <= 12; ++month) {
        std::ofstream out(folder / ("Линия 2 2026-" + twoDigits(month) + ".jsonl"), std::ios::binary);
        for (long i = 0; i < perMonth && (month - 1) * perMonth + i < lines; ++i) {
            const long n = (month - 1) * perMonth + i;
            const bool updated = n % 10 != 9;
            r.time = "2026-" + twoDigits(month) + "-" + twoDigits(1 + static_cast<int>(i % 28)) + "T"
                + twoDigits(static_cast<int>(i / 28 % 24)) + ":00:00+03:00";
            r.slot = "Стенд " + std::to_string(1 + n % 16);
            r.label = "KV" + std::to_string(10'000'000 + (updated ? n : n - 5));
            r.result = updated ? "updated" : "no-reply";
            r.reason = updated ? "" : "the device did not answer";
            r.blocks = updated ? 508 : 0;
            r.seconds = 34.1;
            const std::string line = korv::records::recordJsonLine(r);
            bytes += line.size();
            out << line;
        }
    }

    const korv::records::RecordBook book(folder.string(), "Линия 2");
    const auto start = std::chrono::steady_clock::now();
    const std::size_t labels = book.updatedLabels().size();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%ld lines, %.1f MB in 12 files: %zu labels updated, read in %.2f s (%.2f us a line)\n", lines,
                static_cast<double>(bytes) / 1e6, labels, took.count(),
                took.count() * 1e6 / static_cast<double>(lines));
    fs::remove_all(folder);
    return 0;
}
