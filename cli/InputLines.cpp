#include "cli/InputLines.h"

namespace korv::cli {

void InputLines::add(std::string_view bytes, const Take& take)
{
    for (const char c : bytes) {
        const bool crLf = afterCr_ && c == '\n';
        afterCr_ = c == '\r';
        if (crLf)
            continue;
        if (c == '\n' || c == '\r') {
            finish(take);
            continue;
        }
        // Past the limit the rest of the line is read and let go: it is
        // refused anyway, and memory does not grow with it.
        if (line_.size() < maxBytes_)
            line_ += c;
        else
            tooLong_ = true;
    }
}

void InputLines::end(const Take& take)
{
    if (!line_.empty() || tooLong_)
        finish(take);
    afterCr_ = false;
}

void InputLines::finish(const Take& take)
{
    InputLine line{std::move(line_), tooLong_};
    line_.clear();
    tooLong_ = false;
    take(std::move(line));
}

}  // namespace korv::cli
