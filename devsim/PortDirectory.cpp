/*
 * Picks the port map directory. With no path given, it makes a new one under TMPDIR, or /tmp when
 * that is unset or empty. A given path is made if missing, or reused if it is already a directory.
 * Only a directory made here is removed, and rmdir leaves it in place while anything is inside.
 */
#include "devsim/PortDirectory.h"

#include "devsim/Failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korv::devsim {

PortDirectory::PortDirectory(const std::string& given)
{
    if (given.empty()) {
        const char* base = std::getenv("TMPDIR");
        path_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/korvantemis-devsim.XXXXXX";
        if (mkdtemp(path_.data()) == nullptr) {
            fail("cannot create a directory like " + path_);
        }
        made_ = true;
        return;
    }
    path_ = given;
    if (mkdir(path_.c_str(), 0777) == 0) {
        made_ = true;
        return;
    }
    struct stat st {};
    if (errno != EEXIST || stat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // An existing path that is not a directory is reported as ENOTDIR rather than EEXIST.
        if (errno == EEXIST) {
            errno = ENOTDIR;
        }
        fail("cannot use " + path_ + " as the port map");
    }
}

PortDirectory::~PortDirectory()
{
    if (made_) {
        rmdir(path_.c_str());
    }
}

}  // namespace korv::devsim
