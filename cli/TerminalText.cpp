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

std::size_t wholeUtf8Length(std::string_view utf8)
{
    constexpr std::size_t kLongestSequence = 4;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    // Back over the continuation bytes at the end, to the byte that leads them.
    std::size_t lead = utf8.size();
    while (lead > 0 && utf8.size() - lead < kLongestSequence - 1 && (byte(lead - 1) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return utf8.size();
    --lead;
    const unsigned char b = byte(lead);
    // 0xC0, 0xC1 and 0xF5 on lead no well-formed sequence.
    const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    return utf8.size() - lead < length ? lead : utf8.size();
}

}  // namespace korv::cli
