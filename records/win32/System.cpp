/*
 * Windows versions of the records' system calls: _chsize_s cuts the file through its descriptor
 * and returns 0 or an errno value, as truncateFile promises.
 */
#include "records/System.h"

#include <cerrno>
#include <ctime>
#include <io.h>

namespace korv::records::system {

int truncateFile(std::FILE* file, std::int64_t size)
{
    return ::_chsize_s(::_fileno(file), size);
}

std::string currentMonth()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_s(&local, &now);
    char month[16];
    const std::size_t length = std::strftime(month, sizeof month, "%Y-%m", &local);
    return {month, length};
}

}  // namespace korv::records::system
