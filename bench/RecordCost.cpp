// What keeping a record costs a slot: RecordBook::write() timed, both files
// appended, flushed and synced, against the 34 s an update takes.
//
//   korvantemis-record-cost [--records N] [--folder DIR] [--share]
//
// With --share the records are also copied to a shared folder beside them,
// on the book's own thread, as a station with a share runs.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/RecordBook.h"

namespace {

namespace fs = std::filesystem;

// The paced update's time on the line (bench/README.md, The line limit).
constexpr double kUpdateSeconds = 34.0768;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[index];
}

int usage()
{
    // NOLINTNEXTLINE(cert-err33-c): nowhere else to report
    std::fputs("usage: korvantemis-record-cost [--records N] [--folder DIR] [--share]\n", stderr);
    return 2;
}

int failed(const korv::records::RecordFailure& failure)
{
    // NOLINTNEXTLINE(cert-err33-c): nowhere else to report
    std::fprintf(stderr, "%s: %s\n", failure.file.c_str(), failure.text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int records = 200;
    fs::path folder = fs::temp_directory_path() / "korvantemis-record-cost";
    bool share = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--records" && i + 1 < argc) {
            const std::string_view count = argv[++i];
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), records);
            if (error != std::errc() || end != count.data() + count.size() || records < 1)
                return usage();
        } else if (option == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (option == "--share") {
            share = true;
        } else {
            return usage();
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder / "share");
    std::vector<double> ms;
    {
        korv::records::RecordBook book((folder / "records").string(), "Bench",
                                       share ? (folder / "share").string() : std::string());
        if (const auto failure = book.check()) {
            return failed(*failure);
        }
        korv::records::Record r;
        r.time = "2026-12-14T09:03:05+03:00";
        r.station = "Bench";
        r.slot = "A1";
        r.port = "COM33";
        r.path = "/dev/ttyUSB0";
        r.usbId = "0403:6001";
        r.serialNumber = "FT1234AB";
        r.socket = "1-1.2";
        r.identity = "KORVANTEMIS KV-12 8.6";
        r.model = "KV-12";
        r.version = "8.6";
        r.image = "firmware.bin";
        r.imageSha256 = std::string(64, 'a');
        r.result = "updated";
        r.blocks = 508;
        r.seconds = 34.4;
        for (int i = 0; i < records; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (const auto failure = book.write(r)) {
                return failed(*failure);
            }
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    const double median = percentile(ms, 0.5);
    std::printf("records %d%s: median %.3f ms, 99th percentile %.3f ms, most %.3f ms; median %.5f %% of a %.1f s "
                "update\n",
                records, share ? " (with a share)" : "", median, percentile(ms, 0.99), percentile(ms, 1.0),
                100 * median / 1000 / kUpdateSeconds, kUpdateSeconds);
    fs::remove_all(folder, ignored);
    return 0;
}
