#include "line/win32/GdiTextMeasure.h"

#include <windows.h>

#include "text/win32/WideText.h"

namespace korv::line {

HFONT makeLineFont(int pixels, bool bold)
{
    // Negative: the characters' own height, whatever the font's leading.
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
}

GdiTextMeasure::GdiTextMeasure(HDC dc) : dc_(dc)
{
}

GdiTextMeasure::~GdiTextMeasure()
{
    for (const auto& [size, font] : fonts_)
        DeleteObject(font);
}

HFONT GdiTextMeasure::font(int pixels, bool bold) const
{
    const auto key = std::make_pair(pixels, bold);
    auto found = fonts_.find(key);
    if (found == fonts_.end())
        found = fonts_.emplace(key, makeLineFont(pixels, bold)).first;
    return found->second;
}

int GdiTextMeasure::width(const std::string& text, int pixels, bool bold) const
{
    const std::wstring wide = wideFromUtf8(text);
    const HGDIOBJ old = SelectObject(dc_, font(pixels, bold));
    SIZE size{};
    GetTextExtentPoint32W(dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc_, old);
    return size.cx;
}

int GdiTextMeasure::lineHeight(int pixels, bool bold) const
{
    const HGDIOBJ old = SelectObject(dc_, font(pixels, bold));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc_, &metrics);
    SelectObject(dc_, old);
    return metrics.tmHeight + metrics.tmExternalLeading;
}

}  // namespace korv::line
