#include "line/TileFit.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace korv::line {
namespace {

// Each row's letters in units of the detail's: the state largest, so that
// it reads first; the port and the counts smallest.
struct RowKind {
    TileRow row;
    double share;
    bool bold;
    bool primary;  // keeps kReadablePixels before the others shrink
};

constexpr RowKind kRows[] = {
    {TileRow::Name, 1.0, true, true},      {TileRow::Port, 0.7, false, false},   {TileRow::State, 1.4, true, true},
    {TileRow::Detail, 1.0, true, true},    {TileRow::Label, 0.85, true, false},  {TileRow::Percent, 1.0, true, true},
    {TileRow::Advice, 0.85, false, false}, {TileRow::Counts, 0.7, false, false},
};

// The percent's bar is this many of its lines tall.
constexpr double kBarLines = 1.5;

int paddingFor(int width, int height)
{
    return std::max(2, std::min(width, height) / 25);
}

// The rows at these sizes (the primary rows' detail unit, the others'), or
// none when they do not fit.
// With level, the rows read first share one size, the state no larger.
std::optional<TileFit> fitAt(const TileLines& words, int width, int height, double primary, double secondary,
                             const TextMeasure& measure, bool level = false)
{
    const int padding = paddingFor(width, height);
    const int inner = width - 2 * padding;
    if (inner <= 0)
        return std::nullopt;
    TileFit fit;
    int used = 0;
    for (const RowKind& kind : kRows) {
        const std::string& text = wordsOf(words, kind.row);
        if (text.empty())
            continue;
        FittedRow row;
        row.row = kind.row;
        row.bold = kind.bold;
        const double share = level && kind.primary ? 1.0 : kind.share;
        row.pixels = std::max(1, static_cast<int>(std::lround(share * (kind.primary ? primary : secondary))));
        const int lineHeight = measure.lineHeight(row.pixels, row.bold);
        int rowHeight = 0;
        if (kind.row == TileRow::Percent) {
            if (measure.width(text, row.pixels, row.bold) > inner)
                return std::nullopt;
            row.lines = {text};
            rowHeight = static_cast<int>(std::lround(lineHeight * kBarLines));
        } else {
            row.lines = breakLines(text, inner, row.pixels, row.bold, measure);
            if (row.lines.empty())
                return std::nullopt;
            rowHeight = lineHeight * static_cast<int>(row.lines.size());
        }
        row.box = {padding, padding + used, inner, rowHeight};
        used += rowHeight;
        fit.rows.push_back(std::move(row));
    }
    if (used > height - 2 * padding)
        return std::nullopt;
    // The counts keep the bottom: the same place on every tile.
    if (!fit.rows.empty() && fit.rows.back().row == TileRow::Counts)
        fit.rows.back().box.top = height - padding - fit.rows.back().box.height;
    fit.whole = true;
    return fit;
}

// The largest unit in [low, high] at which fits() holds, taken as holding
// below where it holds once; low when none does.
template <typename Fits> int largest(int low, int high, const Fits& fits)
{
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

}  // namespace

const std::string& wordsOf(const TileLines& words, TileRow row)
{
    switch (row) {
    case TileRow::Name:
        return words.name;
    case TileRow::Port:
        return words.port;
    case TileRow::State:
        return words.state;
    case TileRow::Detail:
        return words.detail;
    case TileRow::Label:
        return words.label;
    case TileRow::Percent:
        return words.percent;
    case TileRow::Advice:
        return words.advice;
    case TileRow::Counts:
        return words.counts;
    }
    return words.name;
}

const FittedRow* TileFit::find(TileRow row) const
{
    const auto found = std::find_if(rows.begin(), rows.end(), [row](const FittedRow& r) { return r.row == row; });
    return found == rows.end() ? nullptr : &*found;
}

std::vector<std::string> breakLines(const std::string& text, int width, int pixels, bool bold,
                                    const TextMeasure& measure)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        const std::string word = text.substr(start, end - start);
        const bool newLine = end < text.size() && text[end] == '\n';
        if (!word.empty()) {
            std::string longer = line;
            if (!longer.empty())
                longer += ' ';
            longer += word;
            if (measure.width(longer, pixels, bold) <= width) {
                line = longer;
            } else {
                if (measure.width(word, pixels, bold) > width)
                    return {};
                if (!line.empty())
                    lines.push_back(line);
                line = word;
            }
        }
        if (newLine && !line.empty()) {
            lines.push_back(line);
            line.clear();
        }
        start = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

TileFit fitTile(const TileLines& words, int width, int height, const TextMeasure& measure)
{
    const auto fitsEvenly = [&](int unit) { return fitAt(words, width, height, unit, unit, measure).has_value(); };
    // Every row in proportion, as large as the tile holds.
    int even = largest(1, std::max(1, height), fitsEvenly);
    while (even > 1 && !fitsEvenly(even))
        --even;
    if (even < kReadablePixels) {
        // Too small for the rows read first: they keep the readable size, or
        // as near it as they can, in one size, and the others shrink to make
        // room, down to kLeastPixels.
        const int least = std::min(even, kLeastPixels);
        for (int primary = kReadablePixels; primary > even; --primary) {
            const auto fitsWith = [&](int secondary) {
                return fitAt(words, width, height, primary, secondary, measure, true).has_value();
            };
            if (!fitsWith(least))
                continue;
            const int secondary = largest(least, primary, fitsWith);
            if (const std::optional<TileFit> fit = fitAt(words, width, height, primary, secondary, measure, true))
                return *fit;
        }
    }
    if (std::optional<TileFit> fit = fitAt(words, width, height, even, even, measure))
        return *fit;
    // Not even the smallest letters hold it whole: the smallest, for what it
    // shows, and the screen reader's text has it all.
    TileFit fit;
    const int padding = paddingFor(width, height);
    int top = padding;
    for (const RowKind& kind : kRows) {
        const std::string& text = wordsOf(words, kind.row);
        if (text.empty())
            continue;
        const int lineHeight = measure.lineHeight(1, kind.bold);
        fit.rows.push_back(
            {kind.row, 1, kind.bold, {text}, {padding, top, std::max(0, width - 2 * padding), lineHeight}});
        top += lineHeight;
    }
    return fit;
}

}  // namespace korv::line
