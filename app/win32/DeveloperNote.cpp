#include "app/DeveloperNote.h"

#include <windows.h>

namespace korv {

void noteForDeveloper(const std::string& text)
{
    // Paths from the environment and the C library's words come in the
    // ANSI code page.
    const std::string line = text + "\n";
    const int size = MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()), wide.data(), size);
    OutputDebugStringW(wide.c_str());
}

}  // namespace korv
