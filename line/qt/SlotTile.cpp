#include "line/qt/SlotTile.h"

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <algorithm>
#include <string>

#include "line/TileLines.h"
#include "line/qt/FittedText.h"
#include "line/qt/StateLook.h"

namespace korv::line {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* makeLabel(QWidget* parent, const char* name, bool bold, bool wrap)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(wrap);
    label->setAlignment(wrap ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

SlotTile::SlotTile(QWidget* parent)
    : QFrame(parent),
      name_(makeLabel(this, "name", true, false)),
      port_(makeLabel(this, "port", false, false)),
      state_(makeLabel(this, "state", true, false)),
      detail_(makeLabel(this, "detail", true, false)),
      advice_(makeLabel(this, "advice", false, true)),
      counts_(makeLabel(this, "counts", false, false)),
      bar_(new QProgressBar(this))
{
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    bar_->setObjectName("bar");
    bar_->setRange(0, 100);
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignCenter);
    bar_->hide();
    present(Tile{});
}

void SlotTile::present(const Tile& tile)
{
    const StateLook look = lookOf(tile.state);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, look.background);
    colours.setColor(QPalette::WindowText, look.text);
    setPalette(colours);

    const TileLines words = wordsFor(tile);
    name_->setText(utf8(words.name));
    port_->setText(utf8(words.port));
    state_->setText(utf8(words.state));
    counts_->setText(utf8(words.counts));
    detail_->setText(utf8(words.detail));
    advice_->setText(utf8(words.advice));

    const bool writing = tile.state == TileState::Writing;
    bar_->setVisible(writing);
    advice_->setVisible(!writing);
    if (writing) {
        bar_->setValue(tile.percent);
        bar_->setFormat(utf8(words.percent));
        QPalette barColours = bar_->palette();
        barColours.setColor(QPalette::Highlight, look.bar);
        barColours.setColor(QPalette::Base, look.background.lighter(140));
        barColours.setColor(QPalette::Text, look.text);
        barColours.setColor(QPalette::HighlightedText, QColor(Qt::white));
        bar_->setPalette(barColours);
    }
    layOut();
}

void SlotTile::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layOut();
}

void SlotTile::layOut()
{
    // Rows as shares of the tile's height, the state's words the largest:
    // they are read first, and from farthest.
    struct Row {
        QWidget* widget;
        double share;
    };
    const Row rows[]
        = {{name_, 0.17}, {port_, 0.10}, {state_, 0.21}, {detail_, 0.14}, {advice_, 0.26}, {counts_, 0.10}};
    const int padding = std::max(2, std::min(width(), height()) / 25);
    const int inner = width() - 2 * padding;
    const int innerHeight = height() - 2 * padding;
    int y = padding;
    for (const Row& row : rows) {
        const int rowHeight = static_cast<int>(innerHeight * row.share);
        const QRect place(padding, y, inner, rowHeight);
        row.widget->setGeometry(place);
        auto* label = static_cast<QLabel*>(row.widget);
        // A wrapped text has two lines at most in its row.
        fitText(*label, label->wordWrap() ? rowHeight * 2 / 5 : rowHeight * 4 / 5, place.size());
        if (row.widget == advice_) {
            const int barHeight = rowHeight * 3 / 4;
            bar_->setGeometry(padding, y + (rowHeight - barHeight) / 2, inner, barHeight);
            QFont font = bar_->font();
            font.setPixelSize(std::max(6, barHeight * 3 / 5));
            font.setBold(true);
            bar_->setFont(font);
        }
        y += rowHeight;
    }
}

}  // namespace korv::line
