#include "line/qt/StationBar.h"

#include <QLabel>
#include <algorithm>
#include <string>

#include "line/TileLines.h"
#include "line/qt/FittedText.h"

namespace korv::line {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* makeLabel(QWidget* parent, const char* name, bool bold, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

StationBar::StationBar(QWidget* parent)
    : QWidget(parent),
      station_(makeLabel(this, "station", true, Qt::AlignLeft)),
      image_(makeLabel(this, "image", false, Qt::AlignLeft)),
      sinceStart_(makeLabel(this, "sinceStart", true, Qt::AlignRight)),
      today_(makeLabel(this, "today", false, Qt::AlignRight)),
      problem_(makeLabel(this, "problem", true, Qt::AlignLeft))
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x26, 0x32, 0x38));
    colours.setColor(QPalette::WindowText, QColor(Qt::white));
    setPalette(colours);
    problem_->setAutoFillBackground(true);
    QPalette problemColours = problem_->palette();
    problemColours.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
    problemColours.setColor(QPalette::WindowText, QColor(Qt::white));
    problem_->setPalette(problemColours);
    problem_->hide();
}

void StationBar::present(const StationView& view)
{
    const BarLines words = wordsFor(view);
    station_->setText(utf8(words.station));
    image_->setText(utf8(words.image));
    sinceStart_->setText(utf8(words.sinceStart));
    today_->setText(utf8(words.today));
    problem_->setText(utf8(words.problem));
    problem_->setVisible(!view.problem.empty());
    layOut();
}

bool StationBar::hasProblem() const
{
    return !problem_->isHidden();
}

void StationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void StationBar::layOut()
{
    // Two rows, and a third for the problem: the name and the counts since
    // the start above, the image and today's counts below.
    const int rows = hasProblem() ? 3 : 2;
    const int padding = std::max(2, height() / 16);
    const int rowHeight = (height() - 2 * padding) / rows;
    const int inner = width() - 2 * padding;
    const int left = inner * 11 / 20;
    const auto place = [&](QLabel* label, int x, int row, int w, int pixels) {
        const QRect box(padding + x, padding + row * rowHeight, w, rowHeight);
        label->setGeometry(box);
        fitText(*label, pixels, box.size());
    };
    place(station_, 0, 0, left, rowHeight * 4 / 5);
    place(image_, 0, 1, left, rowHeight * 3 / 5);
    place(sinceStart_, left, 0, inner - left, rowHeight * 3 / 5);
    place(today_, left, 1, inner - left, rowHeight * 3 / 5);
    // The two counts in one size, the smaller, so they read as a pair.
    const int counts = std::min(sinceStart_->font().pixelSize(), today_->font().pixelSize());
    for (QLabel* label : {sinceStart_, today_}) {
        QFont font = label->font();
        font.setPixelSize(counts);
        label->setFont(font);
    }
    if (hasProblem())
        place(problem_, 0, 2, inner, rowHeight * 3 / 5);
}

}  // namespace korv::line
