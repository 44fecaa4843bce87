#pragma once

#include <memory>
#include <string>

#include "ports/WatchSource.h"

namespace korv {

// The notifications for tty nodes made, removed or changed in dir: what the
// system's source watches in /dev when no port map directory is named.
std::unique_ptr<WatchSource> ttyNodeWatchSource(const std::string& dir);

}  // namespace korv
