#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Require.h"

namespace korv::fuzz {

// A directory of the fuzz target's own, made once per run and removed at
// its end; prefix names it in the temporary directory.
class Scratch {
public:
    explicit Scratch(const char* prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
        path_ = pattern;
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace korv::fuzz
