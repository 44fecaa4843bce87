#include "devsim/SymbolicLink.h"

#include "devsim/Failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korv::devsim {

SymbolicLink::SymbolicLink(std::string at, const std::string& target) : at_(std::move(at))
{
    struct stat st {};
    if (lstat(at_.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            fail("will not replace " + at_);
        }
        unlink(at_.c_str());
    }
    if (symlink(target.c_str(), at_.c_str()) != 0) {
        fail("cannot link " + at_ + " to " + target);
    }
}

SymbolicLink::~SymbolicLink()
{
    unlink(at_.c_str());
}

}  // namespace korv::devsim
