#include "line/qt/SlotTile.h"

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <algorithm>
#include <string>

#include "line/LineLook.h"
#include "line/TileFit.h"
#include "line/qt/QtLook.h"

namespace korv::line {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label shows the lines TileFit broke, each as it is.
QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

SlotTile::SlotTile(QWidget* parent)
    : QFrame(parent),
      name_(makeLabel(this, "name")),
      port_(makeLabel(this, "port")),
      state_(makeLabel(this, "state")),
      detail_(makeLabel(this, "detail")),
      label_(makeLabel(this, "label")),
      advice_(makeLabel(this, "advice")),
      counts_(makeLabel(this, "counts")),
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

void SlotTile::present(const Tile& tile, std::size_t key, int waiting)
{
    const TileLook look = lookOf(tile.state);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, qtColour(look.background));
    colours.setColor(QPalette::WindowText, qtColour(look.text));
    setPalette(colours);

    words_ = wordsFor(tile, key, waiting);

    const bool writing = tile.state == TileState::Writing;
    bar_->setVisible(writing);
    if (writing) {
        bar_->setValue(tile.percent);
        bar_->setFormat(utf8(words_.percent));
        QPalette barColours = bar_->palette();
        barColours.setColor(QPalette::Highlight, qtColour(look.bar));
        barColours.setColor(QPalette::Base, qtColour(look.trough));
        barColours.setColor(QPalette::Text, qtColour(look.text));
        barColours.setColor(QPalette::HighlightedText, qtColour(kOnBar));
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
    // The same words in the same box fit as they did: a new percent alone
    // moves nothing.
    TileLines fitted = words_;
    fitted.percent = words_.percent.empty() ? std::string() : "100 %";
    if (fitted.whole() == fittedWords_ && size() == fittedSize_)
        return;
    fittedWords_ = fitted.whole();
    fittedSize_ = size();
    const QtTextMeasure measure(font());
    const TileFit fit = fitTile(fitted, width(), height(), measure);
    // Each label shows its lines as the fit broke them.
    const auto lines = [](const FittedRow& row) {
        std::string text;
        for (const std::string& line : row.lines)
            text += (text.empty() ? "" : "\n") + line;
        return utf8(text);
    };
    const struct {
        TileRow row;
        QWidget* widget;
    } rows[]
        = {{TileRow::Name, name_},   {TileRow::Port, port_},   {TileRow::State, state_},   {TileRow::Detail, detail_},
           {TileRow::Label, label_}, {TileRow::Percent, bar_}, {TileRow::Advice, advice_}, {TileRow::Counts, counts_}};
    for (const auto& [row, widget] : rows) {
        const FittedRow* place = fit.find(row);
        auto* label = widget == bar_ ? nullptr : static_cast<QLabel*>(widget);
        if (place == nullptr) {
            if (label != nullptr) {
                label->clear();
                label->hide();
            }
            continue;
        }
        if (label != nullptr) {
            label->setText(lines(*place));
            label->show();
        }
        widget->setGeometry(place->box.left, place->box.top, place->box.width, place->box.height);
        widget->setFont(measure.fontFor(place->pixels, place->bold));
    }
}

}  // namespace korv::line
