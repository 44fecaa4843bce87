#pragma once

#include <cstdio>
#include <string>

#include "lang/Translate.h"
#include <string_view>

#include "cli/InterruptWatcher.h"
#include "cli/Options.h"

namespace korv::cli {

// Standard output for the summary, the messages, the listing and the help
// text: each write flushed at once and the first failure kept, so that output
// that never arrived is not passed off as a success.
class StandardOutput {
public:
    // errorAtStart: why the stream cannot be written at all (0 when it can);
    // name: what the stream is, for the message on a failure; empty for
    // standard output, named in the language chosen by then (the program's
    // own is made before the language is chosen).
    explicit StandardOutput(std::FILE* out, int errorAtStart = 0, std::string name = {})
        : out_(out),
          error_(errorAtStart),
          name_(std::move(name))
    {
    }

    // Nothing more is written after a failure.
    void write(std::string_view text);
    bool failed() const { return error_ != 0; }

    // The exit status once all is written: after a failure, says so on
    // standard error with what was lost, and turns a success into kOutputFailed.
    int settle(int status, const std::string& lost);

private:
    std::FILE* out_;
    int error_;
    std::string name_;
};

// Identifies the devices on the chosen ports (or, with --watch, on ports as
// they appear) and, unless only identification was asked for, writes the
// image: prints what happens and returns the exit status.
int runFlash(const Options& options, InterruptWatcher& interrupts, StandardOutput& out);

// Prints the port listing, as text or with --json as JSON lines: exit
// status 0 unless it could not be written.
int runList(StandardOutput& out, const Options& options);

}  // namespace korv::cli
