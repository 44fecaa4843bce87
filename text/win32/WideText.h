#pragma once

#include <string>
#include <string_view>

#include "text/Encodings.h"

namespace korv {

// The system's wide strings are UTF-16, in units of wchar_t.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

inline std::wstring wideOf(std::u16string_view units)
{
    return std::wstring(units.begin(), units.end());
}

inline std::u16string_view unitsOf(std::wstring_view wide)
{
    return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}

// The program's Windows-1251 texts for the window system's wide API.
inline std::wstring toWide(std::string_view cp1251)
{
    return wideOf(cp1251ToUtf16(cp1251));
}

inline std::wstring wideFromUtf8(std::string_view utf8)
{
    return wideOf(utf8ToUtf16(utf8));
}

inline std::string utf8FromWide(std::wstring_view wide)
{
    return utf16ToUtf8(unitsOf(wide));
}

}  // namespace korv
