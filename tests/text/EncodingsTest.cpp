#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "text/Encodings.h"

namespace korv {
namespace {

// The system's own converter, as a second opinion on the program's table.
std::string systemConversion(char byte)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's failure value
        return "(no converter)";
    char in[1] = {byte};
    char out[8] = {};
    char* src = in;
    char* dst = out;
    std::size_t srcLeft = 1;
    std::size_t dstLeft = sizeof out;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        return "\xEF\xBF\xBD";  // undefined in the code page: replaced
    return std::string(out, static_cast<std::size_t>(dst - out));
}

TEST(Encodings, Cp1251EveryByteConvertsAsTheSystemsCodePageHasIt)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char byte = static_cast<char>(b);
        EXPECT_EQ(cp1251ToUtf8(std::string(1, byte)), systemConversion(byte));
    }
}

TEST(Encodings, Cp1251ConvertsWholeTextsZeroBytesAndUndefinedBytesIncluded)
{
    EXPECT_EQ(cp1251ToUtf8(""), "");
    EXPECT_EQ(cp1251ToUtf8("\xD3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE: KV-12"), "Устройство: KV-12");
    EXPECT_EQ(cp1251ToUtf8(std::string("a\0\x98\xB9", 4)), std::string("a\0\xEF\xBF\xBD\xE2\x84\x96", 8));
}

TEST(Encodings, Utf8BackToCp1251ForEveryByteAndNoneForOtherCharacters)
{
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(every)), every);
    EXPECT_EQ(utf8ToCp1251("Корвантемис KV-12"), "\xCA\xEE\xF0\xE2\xE0\xED\xF2\xE5\xEC\xE8\xF1 KV-12");
    for (const std::string_view other : {"\xE4\xB8\xAD" /* a Chinese letter */, "\xC3\xA9" /* é */,
                                         "\xF0\x9F\x98\x80" /* an emoji */, "\xD0" /* cut short */, "\xFF"})
        EXPECT_EQ(utf8ToCp1251(std::string("a") + std::string(other)), std::nullopt) << other;
}

TEST(Encodings, Cp1251ToUtf16AgreesWithItsUtf8)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(utf16ToUtf8(cp1251ToUtf16(all)), cp1251ToUtf8(all));
    EXPECT_EQ(cp1251ToUtf16("\xC0\xFF\xA8\xB9"), u"\u0410\u044F\u0401\u2116");
}

struct UnicodeCase {
    const char* what;
    std::u16string utf16;
    std::string utf8;
};

// Both directions at every length boundary of UTF-8, through a surrogate
// pair, and with zero units kept.
TEST(Encodings, Utf16AndUtf8RoundTripAtEveryBoundary)
{
    const UnicodeCase cases[] = {
        {"empty", u"", ""},
        {"ASCII and zero", std::u16string(u"a\0z", 3), std::string("a\0z", 3)},
        {"last one-byte", u"\u007F", "\x7F"},
        {"first two-byte", u"\u0080", "\xC2\x80"},
        {"Cyrillic", u"\u041F\u043E\u0440\u0442", "\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82"},
        {"last two-byte", u"\u07FF", "\xDF\xBF"},
        {"first three-byte", u"\u0800", "\xE0\xA0\x80"},
        {"arrow", u"\u2192", "\xE2\x86\x92"},
        {"last of the plane", u"\uFFFF", "\xEF\xBF\xBF"},
        {"first four-byte", u"\U00010000", "\xF0\x90\x80\x80"},
        {"last character", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const UnicodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    }
}

// What is not well formed becomes U+FFFD, one for each unit or byte that
// cannot start a character, and what follows it is kept.
TEST(Encodings, MalformedInputBecomesReplacementCharacters)
{
    const std::u16string lone[] = {std::u16string(1, u'\xD800'), std::u16string(1, u'\xDC00'),
                                   std::u16string({u'\xDC00', u'\xD800'}), std::u16string({u'\xD83D', u'a'})};
    EXPECT_EQ(utf16ToUtf8(lone[0]), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(lone[1]), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(lone[2]), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(lone[3]),
              "\xEF\xBF\xBD"
              "a");

    const std::pair<const char*, std::u16string> bad[] = {
        {"\x80", u"\uFFFD"},  // a continuation byte alone
        {"\xD0", u"\uFFFD"},  // cut short at the end
        {"\xD0"
         "a",
         u"\uFFFDa"},                                       // cut short before a character
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate's own form
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xFF"
         "b",
         u"\uFFFDb"},
    };
    for (const auto& [bytes, units] : bad) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(utf8ToUtf16(bytes), units);
    }
}

}  // namespace
}  // namespace korv
