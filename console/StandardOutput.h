#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korv::console {

// Standard output for the summary, the messages, the listing and the help
// text: each write flushed at once and the first failure kept, so that output
// that never arrived is not passed off as a success.
class StandardOutput {
public:
    // errorAtStart: why the stream cannot be written at all (0 when it can);
    // name: what the stream is, for the message on a failure; empty for
    // standard output.
    explicit StandardOutput(std::FILE* out, int errorAtStart = 0, std::string name = {});

    // Nothing more is written after a failure.
    void write(std::string_view text);
    bool failed() const { return error_ != 0; }

    // The exit status once all is written: after a failure, says so on
    // standard error with what was lost, and turns a success into
    // ExitCode::OutputFailed.
    int settle(int status, const std::string& lost);

private:
    std::FILE* out_;
    int error_;
    std::string name_;
};

// A message of the program's own on standard error, named as coming from
// it: "korvantemis-flash: cannot open ...". Nowhere is left to report a
// failure to write it.
void tellError(const std::string& text);

}  // namespace korv::console
