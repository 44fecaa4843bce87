#pragma once

#include <string>

#include "line/TileFit.h"

namespace korv::test {

// Letters as a sans-serif font sets them, near enough for the rule's
// arithmetic: each character (not byte) about 0.55 of the height wide, bold
// a tenth wider, lines 1.2 heights apart.
class TextMeasureDouble : public line::TextMeasure {
public:
    int width(const std::string& text, int pixels, bool bold) const override
    {
        int characters = 0;
        for (const char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        return static_cast<int>(characters * pixels * (bold ? 0.605 : 0.55) + 0.999);
    }
    int lineHeight(int pixels, bool /*bold*/) const override { return (pixels * 6 + 4) / 5; }
};

}  // namespace korv::test
