/*
 * Summarises what one update received. describeUpdate hashes the image, counts its complete blocks
 * and reduces the turnaround samples to a count, median, 99th percentile and maximum. toJson and
 * toText format the same report for the report file and the log. replaceFile writes to a temporary
 * file and renames it over the target.
 */
#include "devsim/Report.h"

#include "update/Protocol.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace korv::devsim {

namespace {

// Seconds are printed with three decimals, for example 34.081.
std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);  // NOLINT(cert-err33-c): fits
    return text;
}

// Microseconds are printed with one decimal, for example 131.0.
std::string microsecondsText(double microseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", microseconds);  // NOLINT(cert-err33-c): fits
    return text;
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

Turnaround describeTurnaround(std::vector<double> microseconds)
{
    Turnaround t;
    t.blocks = microseconds.size();
    if (microseconds.empty()) {
        return t;
    }
    std::sort(microseconds.begin(), microseconds.end());
    // Nearest rank: the smallest sample with at least the share at or below it.
    const auto rank = [&](double share) {
        // Worked example with 10 samples: the median has rank ceil(5) = 5, the fifth smallest. p99
        // has rank ceil(9.9) = 10, which equals the maximum. With a single sample, all three
        // figures are that sample. The max with 1 keeps the index valid for a share of 0.
        const auto at = static_cast<std::size_t>(std::ceil(share * static_cast<double>(microseconds.size())));
        return microseconds[std::max<std::size_t>(at, 1) - 1];
    };
    t.median = rank(0.5);
    t.p99 = rank(0.99);
    t.max = microseconds.back();
    return t;
}

UpdateReport describeUpdate(bool identified, std::string_view image, std::optional<double> seconds,
                            std::vector<double> turnaroundMicroseconds)
{
    // The hash covers every received byte, including a trailing partial block.
    const QByteArray hash = QCryptographicHash::hash(QByteArrayView(image.data(), static_cast<qsizetype>(image.size())),
                                                     QCryptographicHash::Sha256);
    return UpdateReport{identified,
                        image.size(),
                        image.size() / protocol::kBlockBytes,
                        hash.toHex().toStdString(),
                        seconds,
                        describeTurnaround(std::move(turnaroundMicroseconds))};
}

std::string toJson(const UpdateReport& report)
{
    // "pusk" is true exactly when `seconds` is present; otherwise "seconds" is null.
    return std::string("{\"identified\":") + yesNo(report.identified) + ",\"bytes\":" + std::to_string(report.bytes)
        + ",\"blocks\":" + std::to_string(report.blocks) + ",\"sha256\":\"" + report.sha256 + "\",\"pusk\":"
        + yesNo(report.seconds.has_value()) + ",\"seconds\":" + (report.seconds ? secondsText(*report.seconds) : "null")
        + ",\"turnaround_us\":{\"blocks\":" + std::to_string(report.turnaround.blocks) + ",\"median\":"
        + microsecondsText(report.turnaround.median) + ",\"p99\":" + microsecondsText(report.turnaround.p99)
        + ",\"max\":" + microsecondsText(report.turnaround.max) + "}}";
}

std::string toText(const UpdateReport& report)
{
    // The turnaround part is left out when no acknowledgement was followed by another block.
    return std::string(report.identified ? "identified" : "not identified") + ", " + std::to_string(report.bytes)
        + " image bytes, complete blocks " + std::to_string(report.blocks) + ", SHA-256 " + report.sha256 + ", "
        + (report.seconds ? "PUSK " + secondsText(*report.seconds) + " s after the first image byte"
                          : std::string("no PUSK"))
        + (report.turnaround.blocks == 0 ? std::string()
                                         : ", next block " + microsecondsText(report.turnaround.median)
                   + " us after an acknowledgement (median, " + microsecondsText(report.turnaround.p99)
                   + " us at the 99th percentile, " + microsecondsText(report.turnaround.max) + " us at most)");
}

bool replaceFile(const std::string& path, std::string_view text)
{
    // The temporary file sits beside the target, so the rename stays in one directory.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // A failed write removes the partial temporary file, and the target is left untouched.
        if (!file.flush()) {
            std::remove(temporary.c_str());  // NOLINT(cert-err33-c): the failure is reported
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace korv::devsim
