#include "console/TerminalText.h"

namespace korv::console {

std::size_t columnsOf(std::string_view utf8)
{
    std::size_t columns = 0;
    for (const char c : utf8)
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return columns;
}

void cutToColumns(std::string& text, std::size_t columns)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen == columns) {
            text.resize(i);
            return;
        }
        ++seen;
    }
}

}  // namespace korv::console
