#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// What the records need of the system beyond standard C++, one file for
// each system (linux/, win32/).
namespace korv::records::system {

// Cuts the file back to size bytes; 0, or the errno.
int truncateFile(std::FILE* file, std::int64_t size);

// "YYYY-MM" of the local time now.
std::string currentMonth();

}  // namespace korv::records::system
