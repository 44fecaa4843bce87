#pragma once

#include <string>
#include <string_view>

namespace korv {

// Where the system's files are read from: this machine's own /sys, /proc and
// /dev, or a copy of another machine's below a directory (--sysroot), as a
// technician sends it in or a test builds it. Paths are always written as the
// examined machine names them ("/dev/ttyUSB0"); file() gives where that file
// lies here.
class SystemRoot {
public:
    SystemRoot() = default;  // this machine
    // dir empty or "/" stands for this machine; a trailing slash is dropped.
    explicit SystemRoot(std::string dir) : dir_(std::move(dir))
    {
        while (!dir_.empty() && dir_.back() == '/')
            dir_.pop_back();
    }

    // Where the examined machine's absolute path lies here.
    std::string file(std::string_view absolute) const { return dir_ + std::string(absolute); }
    // The examined machine's name for a path here below the root; the path
    // itself when it lies elsewhere.
    std::string machinePath(std::string_view here) const
    {
        if (dir_.empty() || !here.starts_with(dir_) || (here.size() > dir_.size() && here[dir_.size()] != '/'))
            return std::string(here);
        const std::string_view rest = here.substr(dir_.size());
        return rest.empty() ? std::string("/") : std::string(rest);
    }
    // A copy: its device files are no devices, and its processes not this machine's.
    bool isCopy() const { return !dir_.empty(); }

private:
    std::string dir_;  // empty for this machine
};

}  // namespace korv
