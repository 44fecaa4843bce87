#include "line/qt/LineWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "lang/Translate.h"
#include "line/LineLook.h"
#include "line/TileLines.h"
#include "line/qt/StationBar.h"
#include "line/qt/TileGrid.h"
#include "ui/qt/ThreadSanitizer.h"

namespace korv::line {

// Posts the window one event for any number of changes until it has taken
// them; safe on any thread, and a no-op once the window is gone.
class LineWindow::Notice {
public:
    explicit Notice(QObject* target) : target_(target) {}

    static QEvent::Type type()
    {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

    void post()
    {
        const std::lock_guard lock(mutex_);
        if (target_ == nullptr || pending_)
            return;
        pending_ = true;
        auto* notice = new QEvent(type());
        markPosted(this);
        QCoreApplication::postEvent(target_, notice);
    }

    // The window is about to take the view: a change from now on posts again.
    void taken()
    {
        const std::lock_guard lock(mutex_);
        pending_ = false;
    }

    void forget()
    {
        const std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* target_;
    bool pending_ = false;
};

namespace {

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LineWindow::LineWindow(LineEngine& engine, ResultSounds& sounds)
    : engine_(engine),
      sounds_(sounds),
      notice_(std::make_shared<Notice>(this)),
      bar_(new StationBar(this)),
      grid_(new TileGrid(this))
{
    setWindowTitle(utf8(titleFor({})));
    pace_.setSingleShot(true);
    pace_.setInterval(kRedrawPeriod);
    connect(&pace_, &QTimer::timeout, this, [this] {
        if (changedSinceRedraw_)
            redraw();
    });
    pickPause_.setSingleShot(true);
    connect(&pickPause_, &QTimer::timeout, this, [this] { act(input_.timePassed(ScanInput::Clock::now())); });
    setFocusPolicy(Qt::StrongFocus);
    resize(1280, 800);
}

LineWindow::~LineWindow()
{
    notice_->forget();
}

void LineWindow::start()
{
    started_ = true;
    engine_.start([notice = notice_] { notice->post(); });
    redraw();
    setFocus(Qt::OtherFocusReason);
}

void LineWindow::keyPressEvent(QKeyEvent* event)
{
    const ScanInput::Clock::time_point now = ScanInput::Clock::now();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        act(input_.enter(now));
        return;
    case Qt::Key_Backspace:
        act(input_.backspace(now));
        return;
    case Qt::Key_Escape:
        input_.escape();
        act({});
        return;
    default:
        break;
    }
    const QByteArray text = event->text().toUtf8();
    // A scanner set to end its codes with a line feed (Ctrl+J) ends them too.
    if (text == "\r" || text == "\n") {
        act(input_.enter(now));
        return;
    }
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A control character typed goes into the code as it came: the engine
    // refuses the code in words.
    act(input_.typed(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), now));
}

bool LineWindow::focusNextPrevChild(bool /*next*/)
{
    // Tab is a key of the code; nothing else here takes the focus.
    return false;
}

void LineWindow::act(const std::vector<ScanAction>& actions)
{
    if (!actions.empty())
        awaitingScan_ = true;
    pass(actions, engine_);
    if (const auto due = input_.deadline()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - ScanInput::Clock::now());
        pickPause_.start(std::max(wait, std::chrono::milliseconds(0)));
    } else {
        pickPause_.stop();
    }
    bar_->showTyped(typedText(input_.typedSoFar(), input_.tooLong()));
    if (bar_->heightFor(size()) != bar_->height())
        layOut();
}

bool LineWindow::event(QEvent* event)
{
    // Before the event is read: an engine thread made it.
    markReceived(notice_.get());
    if (event->type() == Notice::type()) {
        notice_->taken();
        changed();
        return true;
    }
    return QWidget::event(event);
}

void LineWindow::changed()
{
    // The first change is drawn at once; those that follow wait for the
    // pace, and are drawn together.
    if (pace_.isActive()) {
        // A scan's outcome does not wait for the pace: the operator waits on it.
        if (awaitingScan_) {
            const StationView view = engine_.view();
            if (scanShownChanged(shown_, view)) {
                redraw(view);
                return;
            }
        }
        changedSinceRedraw_ = true;
        return;
    }
    redraw();
}

void LineWindow::redraw()
{
    redraw(engine_.view());
}

void LineWindow::redraw(const StationView& view)
{
    changedSinceRedraw_ = false;
    if (scanShownChanged(shown_, view))
        awaitingScan_ = false;
    ++redraws_;
    input_.setTiles(view.tiles.size());
    setWindowTitle(utf8(titleFor(view.name)));
    bar_->present(view);
    grid_->present(view.tiles);
    // A problem come, gone or of other lines takes other room.
    if (bar_->heightFor(size()) != bar_->height())
        layOut();
    playNewResults(view);
    shown_ = view;
    updateQuestion();
    pace_.start();
}

void LineWindow::updateQuestion()
{
    if (question_ == nullptr || !question_->isVisible())
        return;
    // The question names the jigs in the middle of an update now; once there
    // are none it has nothing to ask, and the window stays: a close that
    // comes next closes it at once.
    const std::optional<std::string> question = closingQuestion(engine_.busySlots());
    if (!question)
        question_->close();
    else
        question_->setText(utf8(*question));
}

void LineWindow::playNewResults(const StationView& view)
{
    if (const std::optional<ResultSound> sound = soundFor(shown_.tiles, view.tiles))
        sounds_.play(*sound);
}

void LineWindow::closeEvent(QCloseEvent* event)
{
    if (!started_ || stopped_) {
        event->accept();
        return;
    }
    const std::optional<std::string> question = closingQuestion(engine_.busySlots());
    if (!question) {
        stop();
        event->accept();
        return;
    }
    event->ignore();
    askBeforeClosing(*question);
}

void LineWindow::askBeforeClosing(const std::string& question)
{
    using lang::tr;
    if (question_ != nullptr && question_->isVisible()) {
        question_->raise();
        question_->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), utf8(question), QMessageBox::NoButton, this);
    QPushButton* closeAnyway
        = box->addButton(QString::fromUtf8(tr("&Interrupt and close")), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(QString::fromUtf8(tr("&Keep writing")), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, closeAnyway](QAbstractButton* button) {
        if (button != closeAnyway)
            return;
        stop();
        close();
    });
    question_ = box;
    box->open();
}

void LineWindow::stop()
{
    if (!started_ || stopped_)
        return;
    stopped_ = true;
    engine_.stop();
}

void LineWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void LineWindow::layOut()
{
    // The bar takes a sixth of the height, and more for a problem's lines;
    // the tiles take the rest.
    const int barHeight = bar_->heightFor(size());
    bar_->setGeometry(0, 0, width(), barHeight);
    grid_->setGeometry(0, barHeight, width(), height() - barHeight);
}

}  // namespace korv::line
