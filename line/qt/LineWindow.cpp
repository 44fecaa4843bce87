#include "line/qt/LineWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <mutex>
#include <string>

#include "lang/Translate.h"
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

std::string busyText(const std::vector<std::string>& busy)
{
    std::string names;
    for (const std::string& name : busy)
        names += (names.empty() ? "" : ", ") + name;
    return lang::fill(lang::tr("Devices are being written in: %1."), {names});
}

bool isResult(TileState state)
{
    return state == TileState::Updated || state == TileState::Failed || state == TileState::Stopped;
}

int attempts(const Tile& tile)
{
    return tile.counts.sinceStart.updated + tile.counts.sinceStart.failed;
}

}  // namespace

LineWindow::LineWindow(LineEngine& engine, ResultSounds& sounds)
    : engine_(engine),
      sounds_(sounds),
      bar_(new StationBar(this)),
      grid_(new TileGrid(this)),
      notice_(std::make_shared<Notice>(this))
{
    setWindowTitle(utf8(titleFor({})));
    pace_.setSingleShot(true);
    pace_.setInterval(1000 / kRedrawsPerSecond);
    connect(&pace_, &QTimer::timeout, this, [this] {
        if (changedSinceRedraw_)
            redraw();
    });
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
}

bool LineWindow::event(QEvent* event)
{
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
        changedSinceRedraw_ = true;
        return;
    }
    redraw();
}

void LineWindow::redraw()
{
    changedSinceRedraw_ = false;
    const StationView view = engine_.view();
    ++redraws_;
    setWindowTitle(utf8(titleFor(view.name)));
    const bool hadProblem = bar_->hasProblem();
    bar_->present(view);
    grid_->present(view.tiles);
    if (hadProblem != bar_->hasProblem())
        layOut();
    playNewResults(view);
    shown_ = view.tiles;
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
    const std::vector<std::string> busy = engine_.busySlots();
    if (busy.empty())
        question_->close();
    else
        question_->setText(utf8(busyText(busy)));
}

void LineWindow::playNewResults(const StationView& view)
{
    bool passed = false;
    bool failed = false;
    for (std::size_t i = 0; i < view.tiles.size(); ++i) {
        const Tile& now = view.tiles[i];
        const Tile before = i < shown_.size() ? shown_[i] : Tile{};
        // A result is new when the state became one, or when another device
        // came to one between two redraws.
        if (!isResult(now.state)
            || (now.state == before.state && attempts(now) == attempts(before) && now.endedAt == before.endedAt))
            continue;
        (now.state == TileState::Updated ? passed : failed) = true;
    }
    // Results that come together sound once: a fail, if there is one, is
    // what must be heard.
    if (failed)
        sounds_.play(ResultSound::Failed);
    else if (passed)
        sounds_.play(ResultSound::Passed);
}

void LineWindow::closeEvent(QCloseEvent* event)
{
    if (!started_ || stopped_) {
        event->accept();
        return;
    }
    const std::vector<std::string> busy = engine_.busySlots();
    if (busy.empty()) {
        stop();
        event->accept();
        return;
    }
    event->ignore();
    askBeforeClosing(busy);
}

void LineWindow::askBeforeClosing(const std::vector<std::string>& busy)
{
    using lang::tr;
    if (question_ != nullptr && question_->isVisible()) {
        question_->raise();
        question_->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(tr("Devices are being written")),
                                utf8(busyText(busy)), QMessageBox::NoButton, this);
    box->setInformativeText(QString::fromUtf8(
        tr("If the window closes now, their updates are interrupted: each of these devices is left without "
           "working firmware until it is written again, and the attempt is recorded as interrupted.\n\n"
           "Close the window all the same?")));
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
    // The bar takes a sixth of the height, a little more for a problem; the
    // tiles take the rest.
    const int barHeight = std::max(48, height() * (bar_->hasProblem() ? 22 : 15) / 100);
    bar_->setGeometry(0, 0, width(), barHeight);
    grid_->setGeometry(0, barHeight, width(), height() - barHeight);
}

}  // namespace korv::line
