#pragma once

// A station's scans read from standard input on a thread of their own, so
// that the run never waits for a scanner or a script: each whole line is
// handed on as it comes (cli/InputLines). The end of the input ends the
// reading alone; the run goes on.

#include <functional>
#include <memory>

#include "cli/InputLines.h"

namespace korv::cli {

class ScanReader {
public:
    // Why the reading ended: 0 at the input's end, else the system's error code.
    using OnEnd = std::function<void(int error)>;

    // Starts reading standard input. onLine is called for each line and
    // onEnd once when the input ends, both on the reader's thread; neither
    // is called once the reader is destroyed. Lines are UTF-8: a console's
    // own characters are converted, and on Windows bytes that are no UTF-8
    // are taken in the console's (else the system's) code page. Without
    // echo a terminal or console does not show what is typed until the
    // reader is destroyed, so that it does not break into lines redrawn in
    // place.
    ScanReader(InputLines::Take onLine, OnEnd onEnd, bool echo = true);
    // Stops reading, even in the middle of a line, and waits for the thread.
    ~ScanReader();
    ScanReader(const ScanReader&) = delete;
    ScanReader& operator=(const ScanReader&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korv::cli
