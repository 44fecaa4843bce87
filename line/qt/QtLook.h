#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <map>
#include <utility>

#include "line/LineLook.h"
#include "line/TileFit.h"

namespace korv::line {

// A colour of the line window's look, for Qt.
QColor qtColour(Colour colour);

// The tiles' font measured by Qt, for TileFit: letters of a pixel size are
// the font's pixel size.
class QtTextMeasure : public TextMeasure {
public:
    explicit QtTextMeasure(const QFont& font);

    int width(const std::string& text, int pixels, bool bold) const override;
    int lineHeight(int pixels, bool bold) const override;

    QFont fontFor(int pixels, bool bold) const;

private:
    const QFontMetrics& metrics(int pixels, bool bold) const;

    QFont font_;
    mutable std::map<std::pair<int, bool>, QFontMetrics> metrics_;
};

}  // namespace korv::line
