#pragma once

#include <string>

namespace korv::devsim {

// The port map's directory: the one given, made when missing, or without one
// a new temporary directory. A directory made here goes again at exit, unless
// someone else has put something in it meanwhile.
class PortDirectory {
public:
    explicit PortDirectory(const std::string& given);
    ~PortDirectory();
    PortDirectory(const PortDirectory&) = delete;
    PortDirectory& operator=(const PortDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
};

}  // namespace korv::devsim
