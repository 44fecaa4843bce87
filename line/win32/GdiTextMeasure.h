#pragma once

#include <map>
#include <string>
#include <utility>

#include "line/TileFit.h"

struct HDC__;
struct HFONT__;

namespace korv::line {

// The window's font measured by GDI, for TileFit, with the fonts it made
// for each size kept until it goes: letters of a pixel size are a font of
// that character height (a negative height to CreateFont).
class GdiTextMeasure : public TextMeasure {
public:
    explicit GdiTextMeasure(HDC__* dc);
    ~GdiTextMeasure() override;
    GdiTextMeasure(const GdiTextMeasure&) = delete;
    GdiTextMeasure& operator=(const GdiTextMeasure&) = delete;

    int width(const std::string& text, int pixels, bool bold) const override;
    int lineHeight(int pixels, bool bold) const override;

    HFONT__* font(int pixels, bool bold) const;

private:
    HDC__* dc_;
    mutable std::map<std::pair<int, bool>, HFONT__*> fonts_;
};

// The window's one typeface, at a character height in pixels.
HFONT__* makeLineFont(int pixels, bool bold);

}  // namespace korv::line
