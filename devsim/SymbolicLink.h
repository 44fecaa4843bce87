#pragma once

#include <string>

namespace korv::devsim {

// A symbolic link to the pseudo-terminal, removed again at exit.
class SymbolicLink {
public:
    SymbolicLink(std::string at, const std::string& target);
    ~SymbolicLink();
    SymbolicLink(const SymbolicLink&) = delete;
    SymbolicLink& operator=(const SymbolicLink&) = delete;

private:
    std::string at_;
};

}  // namespace korv::devsim
