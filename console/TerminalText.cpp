#include "console/TerminalText.h"

#include <cstdio>

#include "text/Encodings.h"

namespace korv::console {
namespace {

std::string escaped(unsigned char b)
{
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", b);  // NOLINT(cert-err33-c): fits
    return text;
}

}  // namespace

std::string printable(std::string_view cp1251, bool utf8Terminal)
{
    std::string out;
    std::string run;  // printable bytes not yet converted
    const auto flush = [&] {
        out += utf8Terminal ? cp1251ToUtf8(run) : run;
        run.clear();
    };
    for (char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        const bool control = b < 0x20 || b == 0x7F;
        if (control || (b >= 0x80 && !utf8Terminal) || c == '\\') {
            flush();
            out += c == '\\' ? std::string("\\\\") : escaped(b);
        } else {
            run.push_back(c);
        }
    }
    flush();
    return out;
}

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
