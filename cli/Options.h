#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/PortChoice.h"

namespace korv::cli {

struct Options {
    enum class Action { Flash, Identify, List, Learn, Help, Version };
    Action action = Action::Flash;
    // In the order given; several are updated at once. With watch, the
    // ports watched (port names only), or none for every port.
    std::vector<PortChoice> ports;
    std::chrono::milliseconds identifyTimeout{3000};
    bool json = false;
    bool watch = false;
    std::string image;  // a file to write instead of the built-in image, or empty
    std::string log;    // a file the result lines are appended to, or empty
    std::string trace;  // a file the wire trace is appended to, or empty
    // A station file: the line's slots are watched as its slots, with its
    // image and records; or, with Learn, the file that new slots are added to.
    std::string station;
    // With List: a directory holding a copy of a machine's /sys, /proc and
    // /dev to examine instead of this machine's, or empty.
    std::string sysroot;
};

struct ParsedOptions {
    std::optional<Options> options;  // empty on a usage error
    std::string error;               // why, for the user
};

// The arguments after the program's name.
ParsedOptions parseOptions(const std::vector<std::string_view>& args);

// The --help text.
std::string usageText();

}  // namespace korv::cli
