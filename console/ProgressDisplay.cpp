#include "console/ProgressDisplay.h"

#include "console/TerminalText.h"
#include "lang/Translate.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "console/TerminalText.h"

namespace korv::console {

using jobs::Progress;
namespace {

constexpr int kBarWidth = 30;
// A rate from less than this is mostly start-up noise: no time left is guessed.
constexpr double kShortestRatedSeconds = 0.5;

int percentOf(std::size_t bytes, std::size_t total)
{
    return total == 0 ? 100 : static_cast<int>(std::min<std::size_t>(bytes, total) * 100 / total);
}

// The transfer's speed so far.
std::string speedText(const Progress& p)
{
    if (p.seconds < kShortestRatedSeconds || p.bytes == 0)
        return lang::fill(lang::tr("%1 kB/s"), {"--"});
    char text[32];
    // NOLINTNEXTLINE(cert-err33-c): fits
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(p.bytes) / p.seconds / 1000);
    return lang::fill(lang::tr("%1 kB/s"), {text});
}

std::string timeLeftText(const Progress& p, std::size_t total)
{
    if (p.bytes >= total)
        return lang::fill(lang::tr("%1 left"), {"0:00"});
    if (p.seconds < kShortestRatedSeconds || p.bytes == 0)
        return lang::fill(lang::tr("%1 left"), {"-:--"});
    const double rate = static_cast<double>(p.bytes) / p.seconds;
    const auto left = static_cast<long long>(std::ceil(static_cast<double>(total - p.bytes) / rate));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", left / 60, left % 60);  // NOLINT(cert-err33-c): fits
    return lang::fill(lang::tr("%1 left"), {text});
}

}  // namespace

int quarterOf(std::size_t bytes, std::size_t total)
{
    return total == 0 ? 4 : static_cast<int>(std::min(bytes, total) * 4 / total);
}

ProgressDisplay::ProgressDisplay(std::FILE* out, Redraw redraw, std::size_t total, int columns)
    : out_(out),
      redraw_(redraw),
      total_(total),
      columns_(columns)
{
}

std::string ProgressDisplay::barLine(const Progress& p, std::size_t total)
{
    const int percent = percentOf(p.bytes, total);
    const int filled = percent * kBarWidth / 100;
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    line += "] ";
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%3d%%", percent);  // NOLINT(cert-err33-c): fits
    return line + numbers + "  " + lang::fill(lang::tr("%1/%2 bytes"), {std::to_string(p.bytes), std::to_string(total)})
        + "  " + speedText(p) + "  " + timeLeftText(p, total);
}

std::string ProgressDisplay::plainLine(const Progress& p, std::size_t total)
{
    return lang::fill(lang::tr("progress: %1% (%2 of %3 bytes, %4, %5)"),
                      {std::to_string(percentOf(p.bytes, total)), std::to_string(p.bytes), std::to_string(total),
                       speedText(p), timeLeftText(p, total)});
}

void ProgressDisplay::update(const Progress& p)
{
    std::string line = barLine(p, total_);
    // One column short of the width: a line that fills it wraps on some consoles.
    if (columns_ > 1)
        cutToColumns(line, static_cast<std::size_t>(columns_ - 1));
    if (redraw_ == Redraw::ControlSequences) {
        // Return to the line's start and clear it, so a shorter line leaves nothing behind.
        writeText(out_, "\r\x1b[K" + line);  // progress only: a failure is not worth reporting
        drawn_ = true;
    } else if (redraw_ == Redraw::CarriageReturn) {
        // Without a clearing sequence, blanks cover what a longer line left.
        const std::size_t length = columnsOf(line);
        if (length < drawnLength_)
            line.append(drawnLength_ - length, ' ');
        drawnLength_ = length;
        writeText(out_, "\r" + line);
        drawn_ = true;
    } else {
        const int quarter = quarterOf(p.bytes, total_);
        if (quarter <= quartersShown_)
            return;
        quartersShown_ = quarter;
        writeText(out_, plainLine(p, total_) + "\n");
    }
}

void ProgressDisplay::finish(const Progress& p)
{
    update(p);
    if (drawn_)
        writeText(out_, "\n");
}

}  // namespace korv::console
