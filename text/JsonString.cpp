#include "text/JsonString.h"

#include <cstddef>
#include <cstdio>

#include "text/Encodings.h"

namespace korv {

std::string jsonString(std::string_view bytes)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            const std::size_t length = utf8SequenceLength(bytes.substr(i));
            if (length == 0) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\\\x%02X", b);  // NOLINT(cert-err33-c): fits
                out += escaped;
                ++i;
            } else {
                out.append(bytes.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20 || b == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", b);  // NOLINT(cert-err33-c): fits
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    return out + "\"";
}

}  // namespace korv
