#pragma once

// How a tile's words fit its box, for every face: which rows it has, the
// size of each row's letters and where its lines break. Every text is shown
// whole: a line breaks between words, and the letters get smaller only when
// breaking is not enough; nothing is cut and nothing ends in "…". The state,
// the name and the detail (the device and time, or what happened and when)
// are read first and from farthest: they keep kReadablePixels while the
// smaller rows (port, advice, counts) can give way.

#include <string>
#include <vector>

#include "line/TileLayout.h"
#include "line/TileLines.h"

namespace korv::line {

// A face's fonts, measured: how wide a text is on one line and how far apart
// its lines are, for letters of a given pixel height (the font's character
// height, without its leading).
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual int width(const std::string& text, int pixels, bool bold) const = 0;
    virtual int lineHeight(int pixels, bool bold) const = 0;
};

enum class TileRow { Name, Port, State, Detail, Label, Percent, Advice, Counts };

// The words of that row.
const std::string& wordsOf(const TileLines& words, TileRow row);

struct FittedRow {
    TileRow row = TileRow::Name;
    int pixels = 0;
    bool bold = false;
    // Broken between words, each at most the box's width; the percent one
    // line, drawn on the progress bar, which is the box.
    std::vector<std::string> lines;
    Box box;  // within the tile
};

struct TileFit {
    std::vector<FittedRow> rows;  // the rows with words, top to bottom; the counts at the bottom
    // Every line within its box and every box within the tile; false only
    // when even the smallest letters do not make it so.
    bool whole = false;

    const FittedRow* find(TileRow row) const;
};

// The least height of the letters a failure's reason and time, a state and
// a name are given while breaking their lines and shrinking the other rows
// to kLeastPixels can keep them whole: about 5 mm on a 24-inch full-HD
// screen, read from two metres. It holds for up to 16 slots in a window of
// 1280 x 800 and up to 9 in one of 1024 x 768 (the window's bar above them);
// a smaller tile has smaller letters, but whole texts.
inline constexpr int kReadablePixels = 18;
inline constexpr int kLeastPixels = 9;

TileFit fitTile(const TileLines& words, int width, int height, const TextMeasure& measure);

// The text broken between words into lines of at most width; none when a
// word alone is wider.
std::vector<std::string> breakLines(const std::string& text, int width, int pixels, bool bold,
                                    const TextMeasure& measure);

}  // namespace korv::line
