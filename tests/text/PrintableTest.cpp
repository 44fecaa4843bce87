// A device's words, made safe to show, the one way every face shows them.

#include <gtest/gtest.h>

#include <string>

#include "text/Printable.h"

namespace korv {
namespace {

struct Case {
    const char* name;
    std::string in;
    bool utf8;
    std::string out;
};

const Case kCases[] = {
    {"plain", "KORVANTEMIS KV-12 8.6", true, "KORVANTEMIS KV-12 8.6"},
    {"plainAscii", "KORVANTEMIS KV-12 8.6", false, "KORVANTEMIS KV-12 8.6"},
    {"cursorAndLines", "\x1b[2J\r\n", true, "\\x1B[2J\\x0D\\x0A"},
    {"tabAndBell", "KV\t12\a", true, "KV\\x0912\\x07"},
    {"del", "KV\x7f", true, "KV\\x7F"},
    {"nul", std::string("A\0B", 3), true, "A\\x00B"},
    {"lastControl", "\x1f", false, "\\x1F"},
    {"space", " ", false, " "},
    {"backslash", "back\\slash", true, "back\\\\slash"},
    {"backslashAscii", "\\x41", false, "\\\\x41"},
    {"cyrillic", "\xCF\xF0\xE8\xE1\xEE\xF0", true, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD1\x80"},  // "Прибор"
    {"yoAndNumero", "\xA8\xB8\xB9", true, "\xD0\x81\xD1\x91\xE2\x84\x96"},                               // "Ёё№"
    {"cyrillicAscii", "\xCF\xF0", false, "\\xCF\\xF0"},
    {"undefinedByte", "\x98", true, "\xEF\xBF\xBD"},  // undefined in Windows-1251
    {"undefinedByteAscii", "\x98", false, "\\x98"},
    {"controlAmongLetters", "\xCA\x0D\xC2", true, "\xD0\x9A\\x0D\xD0\x92"},  // "К\x0DВ"
};

TEST(Printable, NoDeviceWordCanControlWhereItIsShown)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable(c.in, c.utf8), c.out);
    }
}

}  // namespace
}  // namespace korv
