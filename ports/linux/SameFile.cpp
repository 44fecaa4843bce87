#include "ports/linux/SameFile.h"

#include <sys/stat.h>

namespace korv {

bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    // Two nodes of one device (a copy of /dev, a container's own) are one port.
    const auto isDevice = [](const struct stat& s) { return S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode); };
    return isDevice(a) && isDevice(b) && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
}

}  // namespace korv
