#pragma once

#include "cli/InterruptWatcher.h"
#include "cli/Options.h"
#include "console/StandardOutput.h"

namespace korv::cli {

// Identifies the devices on the chosen ports (or, with --watch, on ports as
// they appear) and, unless only identification was asked for, writes the
// image: prints what happens and returns the exit status.
int runFlash(const Options& options, InterruptWatcher& interrupts, console::StandardOutput& out);

// Prints the port listing, as text or with --json as JSON lines: exit
// status 0 unless it could not be written.
int runList(console::StandardOutput& out, const Options& options);

}  // namespace korv::cli
