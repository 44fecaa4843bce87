#include "line/qt/StationBar.h"

#include <QLabel>
#include <algorithm>
#include <string>

#include "line/LineLook.h"
#include "line/TileFit.h"
#include "line/TileLines.h"
#include "line/qt/FittedText.h"
#include "line/qt/QtLook.h"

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
      people_(makeLabel(this, "people", true, Qt::AlignLeft)),
      scan_(makeLabel(this, "scan", false, Qt::AlignRight)),
      problem_(makeLabel(this, "problem", true, Qt::AlignLeft))
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, qtColour(kBarBackground));
    colours.setColor(QPalette::WindowText, qtColour(kBarText));
    setPalette(colours);
    problem_->setAutoFillBackground(true);
    QPalette problemColours = problem_->palette();
    problemColours.setColor(QPalette::Window, qtColour(kProblemBackground));
    problemColours.setColor(QPalette::WindowText, qtColour(kProblemText));
    problem_->setPalette(problemColours);
    problem_->setWordWrap(true);
    problem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    people_->setText(utf8(words.people));
    lastScan_ = words.scan;
    scansUsed_ = view.labelsUsed || view.signInUsed || !view.workOrder.empty();
    scan_->setText(utf8(typed_.empty() ? lastScan_ : typed_));
    layOut();
}

void StationBar::showTyped(const std::string& typed)
{
    if (typed == typed_)
        return;
    typed_ = typed;
    const bool rows = hasScanRow();
    scan_->setText(utf8(typed_.empty() ? lastScan_ : typed_));
    // A third row come or gone moves the others; else the text alone changes.
    if (rows == scan_->isHidden())
        layOut();
    else
        fitText(*scan_, scanPixels_, scan_->size());
}

bool StationBar::hasScanRow() const
{
    return scansUsed_ || !lastScan_.empty() || !typed_.empty();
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

int StationBar::rowsHeight(int windowHeight) const
{
    // The name and the counts since the start above, the image and today's
    // counts below: a sixth of the window; the scans' row half as much again.
    const int two = std::max(48, windowHeight * 15 / 100);
    return hasScanRow() ? two * 3 / 2 : two;
}

int StationBar::paddingFor(int rowsHeight)
{
    return std::max(2, rowsHeight / 16);
}

StationBar::ProblemFit StationBar::problemFit(int width, int rowsHeight) const
{
    // The problem's lines break between words at the size of the rows'
    // smaller texts, never below the size a tile's reason keeps: it is read
    // from as far.
    const int padding = paddingFor(rowsHeight);
    const int inner = std::max(1, width - 2 * padding);
    const QtTextMeasure measure(problem_->font());
    const std::string text = problem_->text().toStdString();
    int pixels = std::max(kReadablePixels, (rowsHeight - 2 * padding) / 2 * 3 / 5);
    std::vector<std::string> lines = breakLines(text, inner, pixels, true, measure);
    // A word wider than the bar (a long path) makes the letters smaller.
    while (lines.empty() && pixels > kLeastPixels)
        lines = breakLines(text, inner, --pixels, true, measure);
    const int count = std::max<int>(1, static_cast<int>(lines.size()));
    return {pixels, count * measure.lineHeight(pixels, true) + padding};
}

int StationBar::heightFor(QSize window) const
{
    const int rows = rowsHeight(window.height());
    return hasProblem() ? rows + problemFit(window.width(), rows).height : rows;
}

void StationBar::layOut()
{
    // Two rows, and the problem's lines below them.
    const int rowsTall = hasProblem() ? rowsHeight(window()->height()) : height();
    const int padding = paddingFor(rowsTall);
    const int rows = hasScanRow() ? 3 : 2;
    const int rowHeight = (rowsTall - 2 * padding) / rows;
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
    people_->setVisible(rows == 3);
    scan_->setVisible(rows == 3);
    if (rows == 3) {
        place(people_, 0, 2, left, rowHeight * 3 / 5);
        scanPixels_ = rowHeight * 3 / 5;
        place(scan_, left, 2, inner - left, scanPixels_);
    }
    // The two counts in one size, the smaller, so they read as a pair.
    const int counts = std::min(sinceStart_->font().pixelSize(), today_->font().pixelSize());
    for (QLabel* label : {sinceStart_, today_}) {
        QFont font = label->font();
        font.setPixelSize(counts);
        label->setFont(font);
    }
    if (hasProblem()) {
        const ProblemFit fit = problemFit(width(), rowsTall);
        QFont font = problem_->font();
        font.setPixelSize(fit.pixels);
        problem_->setFont(font);
        problem_->setGeometry(0, rowsTall - padding, width(), height() - rowsTall + padding);
        problem_->setContentsMargins(padding, 0, padding, 0);
    }
}

}  // namespace korv::line
