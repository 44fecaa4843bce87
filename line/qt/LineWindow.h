#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "line/LineEngine.h"
#include "line/ScanInput.h"
#include "line/StationView.h"
#include "line/qt/ResultSounds.h"

class QMessageBox;

namespace korv::line {

class StationBar;
class TileGrid;

// The line window: the station's bar at the top and a tile per slot below,
// redrawn from the engine's view. It changes nothing of the station: it
// has no control for the image, the slots or the records. Its keyboard is
// the station's scanner: it keeps the focus, and hands what is typed to
// the engine (ScanInput), key by key in order, never waiting for it.
class LineWindow : public QWidget {
public:
    LineWindow(LineEngine& engine, ResultSounds& sounds);
    ~LineWindow() override;
    LineWindow(const LineWindow&) = delete;
    LineWindow& operator=(const LineWindow&) = delete;

    // Starts the engine, which tells of each change from its own threads.
    void start();
    // Stops the engine, once: every update interrupted and recorded.
    void stop();

    StationBar& bar() { return *bar_; }
    TileGrid& grid() { return *grid_; }
    // How many times the window has taken the engine's view and redrawn.
    int redraws() const { return redraws_; }
    // Whether a redraw is held back for the pace above.
    bool redrawHeld() const { return pace_.isActive(); }

    class Notice;  // the engine threads' way to the window thread

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();
    void redraw();
    void redraw(const StationView& view);
    void playNewResults(const StationView& view);
    void askBeforeClosing(const std::string& question);
    void updateQuestion();
    void layOut();
    void act(const std::vector<ScanAction>& actions);

    LineEngine& engine_;
    ResultSounds& sounds_;
    // Before the children: building them sends the window events, and
    // each event is first marked as the notice's (event()).
    std::shared_ptr<Notice> notice_;
    StationBar* bar_;
    TileGrid* grid_;
    QTimer pace_;
    ScanInput input_{0};
    QTimer pickPause_;  // a tile's number, then its pause: a pick
    bool changedSinceRedraw_ = false;
    int redraws_ = 0;
    StationView shown_;          // the view of the last redraw, for its new results and scans
    bool awaitingScan_ = false;  // a code or pick went to the engine; its outcome is drawn at once
    bool started_ = false;
    bool stopped_ = false;
    QPointer<QMessageBox> question_;
};

}  // namespace korv::line
