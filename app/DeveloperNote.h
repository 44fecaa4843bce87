#pragma once

#include <string>

namespace korv {

// Tells whoever develops or supports the program something the window has
// no place for, where such notes are looked for on this system: standard
// error on Linux, the debugger's output (OutputDebugString) on Windows.
// text is English, in the encoding the C library gives paths and the
// environment in (UTF-8 on Linux, the ANSI code page on Windows). One file
// per system, chosen by the build.
void noteForDeveloper(const std::string& text);

}  // namespace korv
