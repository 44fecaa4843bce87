/*
 * Linux versions of the records' system calls: a file is cut back through its descriptor, and the
 * current month is read in local time.
 */
#include "records/System.h"

#include <cerrno>
#include <ctime>
#include <sys/types.h>
#include <unistd.h>

namespace korv::records::system {

int truncateFile(std::FILE* file, std::int64_t size)
{
    if (::ftruncate(::fileno(file), static_cast<off_t>(size)) != 0)
        return errno;
    return 0;
}

std::string currentMonth()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char month[16];
    const std::size_t length = std::strftime(month, sizeof month, "%Y-%m", &local);
    // The string takes only what strftime wrote, 7 characters for "2026-12".
    return {month, length};
}

}  // namespace korv::records::system
