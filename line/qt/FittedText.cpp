#include "line/qt/FittedText.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace korv::line {

namespace {

constexpr int kSmallest = 6;  // below this a text is unreadable anyway

bool fits(const QLabel& label, const QFont& font, QSize box)
{
    const QFontMetrics metrics(font);
    if (!label.wordWrap())
        return metrics.horizontalAdvance(label.text()) <= box.width() && metrics.height() <= box.height();
    const QRect needed = metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20),
                                              Qt::TextWordWrap | static_cast<int>(label.alignment()), label.text());
    return needed.width() <= box.width() && needed.height() <= box.height();
}

}  // namespace

void fitText(QLabel& label, int pixelSize, QSize box)
{
    QFont font = label.font();
    int size = std::max(pixelSize, kSmallest);
    font.setPixelSize(size);
    // Shrinks by tenths: few steps, and each a size a reader notices.
    while (size > kSmallest && !fits(label, font, box)) {
        size = std::max(kSmallest, size - std::max(1, size / 10));
        font.setPixelSize(size);
    }
    label.setFont(font);
}

}  // namespace korv::line
