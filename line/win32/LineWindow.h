#pragma once

// The line window on Windows: the station at the top and a tile per slot,
// painted with GDI, for a production line's operators. It offers no control
// that changes the image, the slots or the records. Its keyboard is the
// station's scanner: characters go to ScanInput in order, on the window's
// thread, and its picks and codes to the engine, never waited for.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "line/LineEngine.h"
#include "line/LineLook.h"
#include "line/ScanInput.h"
#include "line/StationView.h"

struct HWND__;

namespace korv::line {

// What an ended attempt sounds like: a pass and a failure differ.
using Chime = std::function<void(ResultSound)>;

// The system's own sounds: its default one for a pass, its critical stop
// for a failure.
void systemChime(ResultSound sound);

class LineWindow {
public:
    // The engine is started by run() and stopped before the window closes.
    LineWindow(LineEngine& engine, Chime chime);
    ~LineWindow();
    LineWindow(const LineWindow&) = delete;
    LineWindow& operator=(const LineWindow&) = delete;

    // Shows the window, starts the engine and runs the window's messages
    // until it has been closed; the program's exit status: kExitClosed, or
    // kExitShutDown when the session ended.
    int run();

private:
    struct Fonts;
    struct Panel;
    static long long __stdcall windowProc(HWND__* window, unsigned message, unsigned long long wParam,
                                          long long lParam);
    long long onMessage(HWND__* window, unsigned message, unsigned long long wParam, long long lParam);
    void refresh();
    void typed(unsigned code);
    void act(const std::vector<ScanAction>& actions);
    bool hasScanRow() const;
    int barRowsHeight() const;
    void makePanels(std::size_t tiles);
    int problemHeight(int width) const;
    void layOut();
    void setDpi(unsigned dpi);
    void paintPanel(const void* drawItem);
    void paintBar(void* dc, int width, int height) const;
    void paintTile(void* dc, std::size_t index, int width, int height) const;
    bool mayClose();
    void stopEngine();

    LineEngine& engine_;
    Chime chime_;
    HWND__* window_ = nullptr;
    HWND__* bar_ = nullptr;
    std::vector<HWND__*> tiles_;
    StationView view_;
    ScanInput input_{0};
    unsigned highSurrogate_ = 0;  // the first half of a character beyond 16 bits
    std::string typedText_;       // what the bar shows of the keys so far
    bool viewShown_ = false;
    unsigned dpi_ = 96;
    std::unique_ptr<Fonts> fonts_;
    bool engineRunning_ = false;
    bool timerRunning_ = false;
    int status_ = kExitClosed;
    // One change message at most waits in the queue, and none while the
    // redraw timer runs: its next tick takes the changes in.
    std::atomic<bool> changePending_{false};
    bool changedSinceRefresh_ = false;  // a change told while the timer ran, for its next tick
    bool awaitingScan_ = false;         // a code or pick went to the engine; its outcome is drawn at once
};

// A window that shows why the station cannot run and opens nothing; returns
// when it has been closed.
void showProblem(const std::string& problem);

}  // namespace korv::line
