#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korv::host {

// Texts that name files are UTF-8 throughout the program. Linux hands them
// over as they are; Windows gives a program built with main() its
// arguments in the ANSI code page, which loses every character the page
// lacks (a Greek letter under Windows-1251), and takes a narrow path in the
// same code page. These take the system's wide forms there instead.

// The program's arguments after its own name. On Windows they are read from
// the system's wide command line and argc/argv are not looked at.
std::vector<std::string> programArguments(int argc, char** argv);

// The variable's value, or nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

// std::fopen by a UTF-8 path; mode is ASCII ("rb", "a"). Sets errno on
// failure as std::fopen does.
std::FILE* openFile(const std::string& path, const char* mode);

// Flushes the stream and has the system put what it holds of the file on
// the disk: 0, or the errno of the failure.
int syncFile(std::FILE* file);

// Fills out with bytes from the system's source of randomness (getrandom()
// on Linux, BCryptGenRandom() on Windows): 0, or the errno of the failure
// (EIO where the system gives no errno).
int randomBytes(std::span<std::uint8_t> out);

// The computer's name on the network as the system gives it (UTF-8);
// empty when it gives none.
std::string hostName();

// std::filesystem::path takes a narrow string in the ANSI code page on
// Windows: a path the program holds goes through these.
std::filesystem::path pathFromUtf8(const std::string& path);
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace korv::host
