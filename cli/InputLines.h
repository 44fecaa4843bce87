#pragma once

// Standard input cut into whole lines, as a scanner or a script sends them:
// each ends with LF, CR LF or CR alone (a scanner's Enter), and the ending
// is no part of it. A line never holds more than a limit in memory.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace korv::cli {

inline constexpr std::size_t kMaxInputLineBytes = 4096;

struct InputLine {
    std::string text;  // its first bytes only when too long
    bool tooLong = false;
};

class InputLines {
public:
    using Take = std::function<void(InputLine)>;

    explicit InputLines(std::size_t maxBytes = kMaxInputLineBytes) : maxBytes_(maxBytes) {}

    // The next bytes read: each line they end is handed to take.
    void add(std::string_view bytes, const Take& take);
    // The input has ended: a last line without its ending is handed on too.
    void end(const Take& take);

private:
    void finish(const Take& take);

    std::size_t maxBytes_;
    std::string line_;
    bool tooLong_ = false;
    bool afterCr_ = false;  // an LF right after a CR ends no further line
};

}  // namespace korv::cli
