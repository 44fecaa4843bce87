#include "line/qt/ProblemWindow.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "line/LineLook.h"
#include "line/TileLines.h"

namespace korv::line {

ProblemWindow::ProblemWindow(const std::string& problem)
{
    setWindowTitle(QString::fromUtf8(titleFor({}).c_str()));
    auto* heading = new QLabel(QString::fromUtf8(refusalHeading()), this);
    heading->setObjectName("heading");
    QFont headingFont = heading->font();
    headingFont.setPixelSize(28);
    headingFont.setBold(true);
    heading->setFont(headingFont);

    auto* text = new QLabel(QString::fromUtf8(problem.data(), static_cast<qsizetype>(problem.size())));
    text->setObjectName("problem");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont textFont = text->font();
    textFont.setPixelSize(20);
    text->setFont(textFont);
    // A file with many mistakes scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(text);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    resize(900, 520);
}

}  // namespace korv::line
