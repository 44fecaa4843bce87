/*
 * Supplies the window's shared look: a font chosen once per run, labels sized to their text, and
 * pictures fitted into a filled box.
 */
#include "ui/qt/WindowLook.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include "ui/qt/TextCodec.h"

namespace korv {

QFont programFont(int pointSize, bool bold)
{
    // The family is picked on the first call and kept: a named sans font if installed, else a
    // preferred Cyrillic family, else the first Cyrillic one or a generic name.
    static const QString family = [] {
        const QStringList all = QFontDatabase::families();
        if (all.contains(QStringLiteral("MS Sans Serif")))
            return QStringLiteral("MS Sans Serif");
        const QStringList cyrillic = QFontDatabase::families(QFontDatabase::Cyrillic);
        for (const QString& preferred :
             {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans")}) {
            if (cyrillic.contains(preferred))
                return preferred;
        }
        return cyrillic.isEmpty() ? QStringLiteral("Sans Serif") : cyrillic.first();
    }();
    QFont font(family, pointSize);
    font.setBold(bold);
    return font;
}

void setLabelText(QLabel* label, std::string_view cp1251, int dockedWidth)
{
    const QString text = fromCp1251(cp1251);
    label->setText(text);
    const QSize textSize = QFontMetrics(label->font()).size(0, text);
    // Docked labels take the given width, such as 497, and fit only their height to the text;
    // others fit both, one pixel larger.
    if (dockedWidth > 0)
        label->resize(dockedWidth, textSize.height() + 1);
    else
        label->resize(textSize.width() + 1, textSize.height() + 1);
}

QPixmap fitPicture(const QPixmap& picture, QSize box, const QColor& fill)
{
    QPixmap out(box);
    out.fill(fill);
    if (picture.isNull())
        return out;
    const QPixmap scaled = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&out);
    // Centres the scaled picture: a 15x7 result in a 15x14 box is drawn at (0, 3).
    painter.drawPixmap((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled);
    return out;
}

}  // namespace korv
