#include "cli/TerminalText.h"

#include <cstdio>

#include "text/Encodings.h"

namespace korv::cli {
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

void cutWithoutSplitting(std::string& text, std::size_t size)
{
    if (text.size() <= size)
        return;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    text.resize(size);
}

}  // namespace korv::cli
