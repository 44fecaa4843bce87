#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "jobs/Facts.h"

namespace korv::console {

// How often the progress of jobs on a board of ports, or on one port's
// line, is drawn again.
inline constexpr std::chrono::milliseconds kRedrawPeriod{100};

// The states of ports updated at once. On a terminal, one line per port
// redrawn in place below everything printed, each cut to the terminal's
// width so that none wraps; elsewhere (a log, a pipe) a plain line for each
// change worth keeping: the device's identity and each quarter of the image.
// Rows change from the ports' threads; the terminal is drawn from one thread.
class PortBoard {
public:
    // columns: the terminal's width, 0 when unknown.
    PortBoard(std::FILE* out, bool terminal, int columns, std::size_t imageSize);

    // A new row, drawn from the next redraw on; returns its id.
    int add(const std::string& label);
    void setStage(int id, const std::string& stage);
    // A row that stands for a place rather than a run (a station's slot)
    // changes its label as devices come and go; its quarters start afresh.
    void relabel(int id, const std::string& label);
    void setIdentity(int id, const std::string& printableReply);
    void setProgress(int id, const jobs::Progress& progress);
    void remove(int id);

    // On a terminal: draws the rows as they are now.
    void redraw();
    // Runs print (which writes whole lines, to any stream) with the rows out
    // of its way, then draws them again below what it printed.
    void printAbove(const std::function<void()>& print);
    // Takes the rows off the terminal for good.
    void clear();

    // The row's line: the label padded to width, then its state.
    static std::string rowText(const std::string& label, std::size_t width, const std::string& state);

private:
    struct Row {
        std::string label;
        std::string state;
        int quartersShown = 0;
    };
    void plainLine(const Row& row, const std::string& text);
    // The text that takes the rows off the terminal, and the one that draws them.
    std::string erase();
    std::string draw();

    std::FILE* out_;
    bool terminal_;
    int columns_;
    std::size_t imageSize_;

    std::mutex mutex_;
    std::map<int, Row> rows_;
    int nextId_ = 0;
    int drawnLines_ = 0;
};

}  // namespace korv::console
