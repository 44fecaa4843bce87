#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "console/Console.h"
#include "jobs/Facts.h"

namespace korv::console {

// Shows the transfer's progress: on a terminal or a console one line
// redrawn in place, with percent, bytes, rate and time left, cut to the
// width so that it never wraps (a wrapped line is not redrawn in place);
// elsewhere (a log, a pipe) a plain line at each quarter, so a log stays
// short.
// How many quarters of total the bytes make, 0 to 4: where a log gets a line.
int quarterOf(std::size_t bytes, std::size_t total);

class ProgressDisplay {
public:
    // columns: the terminal's width, 0 when unknown.
    ProgressDisplay(std::FILE* out, Redraw redraw, std::size_t total, int columns = 0);

    void update(const jobs::Progress& progress);
    // The last state; ends the redrawn line.
    void finish(const jobs::Progress& progress);

    // "[#####.....]  42%  54784/130048 bytes  3.8 kB/s  0:20 left"
    static std::string barLine(const jobs::Progress& progress, std::size_t total);
    // "progress: 50% (65024 of 130048 bytes, 3.8 kB/s, 0:17 left)"
    static std::string plainLine(const jobs::Progress& progress, std::size_t total);

private:
    std::FILE* out_;
    Redraw redraw_;
    std::size_t total_;
    int columns_;
    int quartersShown_ = 0;
    bool drawn_ = false;
    std::size_t drawnLength_ = 0;  // of the line drawn last, which a carriage return leaves standing
};

}  // namespace korv::console
