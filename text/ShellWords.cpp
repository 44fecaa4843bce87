#include "text/ShellWords.h"

namespace korv {
namespace {

// Letters beyond ASCII (UTF-8 bytes) are no shell's syntax.
bool plain(char c, std::string_view alsoPlain)
{
    const auto b = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || b >= 0x80
        || alsoPlain.find(c) != std::string_view::npos;
}

bool allPlain(std::string_view word, std::string_view alsoPlain)
{
    if (word.empty())
        return false;
    for (const char c : word) {
        if (!plain(c, alsoPlain))
            return false;
    }
    return true;
}

}  // namespace

std::string quotedForSh(std::string_view word)
{
    if (allPlain(word, "_-.,/:+@="))
        return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string quotedForCmd(std::string_view word)
{
    if (allPlain(word, "_-.\\/:"))
        return std::string(word);
    return "\"" + std::string(word) + "\"";
}

}  // namespace korv
