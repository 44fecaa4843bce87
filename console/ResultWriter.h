#pragma once

#include <string>

#include "console/PortBoard.h"
#include "console/StandardOutput.h"
#include "jobs/Summary.h"

namespace korv::console {

// Where the results of a run with several ports, or of a watch, go: one line
// per port on standard output (text, or JSON with --json), the same line
// appended to the log file when there is one, and a count at the end. With
// timestamps each line starts with the local time, so the output is a log.
class ResultWriter {
public:
    struct Streams {
        StandardOutput& out;
        StandardOutput* log;  // none without --log
    };

    ResultWriter(Streams streams, PortBoard& board, bool json, bool timestamps, bool utf8, bool identifyOnly);

    // A line for people: standard output in text mode, standard error with
    // --json, and the log in text mode.
    void note(const std::string& text);
    // A line for scripts and the log as it stands: standard output and the log.
    void line(const std::string& text);
    // One port's result, counted.
    void result(jobs::Summary summary);
    // "3 updated, 1 failed of 4 ports", or the JSON summary line.
    void summary(const std::string& imageSha256);

    int updated() const { return updated_; }
    int failed() const { return failed_; }
    // 0 when every port succeeded, else the highest of their statuses.
    int status() const { return status_; }

    // "COM33 (/dev/ttyUSB0): updated: KORVANTEMIS KV-12 8.6, 130048 bytes in 34.2 s"
    static std::string resultText(const jobs::Summary& summary, bool utf8);

private:
    void emit(const std::string& line, bool toOutput);

    Streams streams_;
    PortBoard& board_;
    bool json_;
    bool timestamps_;
    bool utf8_;
    bool identifyOnly_;
    int updated_ = 0;
    int failed_ = 0;
    int status_ = 0;
};

}  // namespace korv::console
