#pragma once

#include <string>
#include <vector>

#include "cli/FlashCommand.h"
#include "cli/InterruptWatcher.h"
#include "cli/Options.h"
#include "cli/PortJob.h"
#include "image/ImageStore.h"

namespace korv::cli {

// What every way of running the flasher starts from, once the options and
// the image have been found usable.
struct RunContext {
    const Options& options;
    InterruptWatcher& interrupts;
    StandardOutput& out;
    StandardOutput* log;      // none without --log
    const ImageStore& image;  // each port gets its own copy
    std::string imageSha256;
    std::string imageLine;  // "Image: ..., SHA-256 ...", said first, so a log tells what was written
    PortJobSettings settings;
};

// Several ports at once, each on its own thread: returns the exit status.
int runManyPorts(RunContext& context, const std::vector<PortTarget>& targets);

// Waits for ports to appear and updates each new device, until interrupted.
int runWatch(RunContext& context);

}  // namespace korv::cli
