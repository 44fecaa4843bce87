#include "line/qt/QtLook.h"

#include <QRect>
#include <QString>
#include <algorithm>

namespace korv::line {

QColor qtColour(Colour colour)
{
    return {colour.red, colour.green, colour.blue};
}

QtTextMeasure::QtTextMeasure(const QFont& font) : font_(font)
{
}

QFont QtTextMeasure::fontFor(int pixels, bool bold) const
{
    QFont font = font_;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

const QFontMetrics& QtTextMeasure::metrics(int pixels, bool bold) const
{
    const auto key = std::make_pair(pixels, bold);
    auto found = metrics_.find(key);
    if (found == metrics_.end())
        found = metrics_.emplace(key, QFontMetrics(fontFor(pixels, bold))).first;
    return found->second;
}

int QtTextMeasure::width(const std::string& text, int pixels, bool bold) const
{
    // As a label lays the line out, bearings and all.
    constexpr int kRoom = 1 << 20;
    return metrics(pixels, bold)
        .boundingRect(QRect(0, 0, kRoom, kRoom), Qt::AlignLeft | Qt::AlignTop,
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .width();
}

int QtTextMeasure::lineHeight(int pixels, bool bold) const
{
    // As a label spaces its lines: the first line's height, then each
    // line's step, whichever is more.
    const QFontMetrics& m = metrics(pixels, bold);
    constexpr int kRoom = 1 << 20;
    const int one
        = m.boundingRect(QRect(0, 0, kRoom, kRoom), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("X")).height();
    const int two
        = m.boundingRect(QRect(0, 0, kRoom, kRoom), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("X\nX")).height();
    return std::max(one, two - one);
}

}  // namespace korv::line
