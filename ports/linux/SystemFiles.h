#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ports/PortDetails.h"

namespace korv {

// Reading a machine's /sys and /proc, whether its own or a copy that may
// hold anything: every read is bounded and every failure an empty result.

// The first line of a sysfs or procfs file; empty when it cannot be read or
// is longer than a page, which no sysfs value is. Trailing blanks go too:
// devices pad their strings with spaces.
std::string readSystemValue(const std::filesystem::path& file);

// The last part of a symbolic link's text ("ch341" of a driver link); empty
// when the file is no link. The link need not lead anywhere.
std::string linkTargetName(const std::filesystem::path& link);

// Which open file a descriptor is, for the caller's purpose: its key, or
// empty for none the caller wants. fd is the descriptor's entry in the
// process table, target its link's text ("/dev/ttyUSB0").
using OpenFileKey = std::function<std::string(const std::filesystem::path& fd, std::string_view target)>;

// One pass over the process table at procDir: for each key that keyOf gives
// an open file, the processes holding it, each once, in ascending pid.
// Processes whose open files cannot be read, or that end meanwhile, are left
// out; a process whose name cannot be read has an empty one.
std::map<std::string, std::vector<PortHolder>> holdersByOpenFile(const std::filesystem::path& procDir,
                                                                 const OpenFileKey& keyOf);

}  // namespace korv
