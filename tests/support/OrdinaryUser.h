#pragma once

// Runs as an ordinary user while it lives: the superuser takes the uid of
// nobody for a while, so that a file's permissions hold for it; anyone else
// stays who they are. The effective uid is the whole process's: its
// threads, and the programs it starts meanwhile, run as nobody too.

#include <sys/types.h>
#include <unistd.h>

namespace korv::test {

class OrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;

    OrdinaryUser() : switched_(::geteuid() == 0 && ::seteuid(kNobody) == 0) {}
    ~OrdinaryUser()
    {
        if (switched_)
            (void)::seteuid(0);
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    static uid_t uid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
    bool isOrdinary() const { return ::geteuid() != 0; }

private:
    bool switched_;
};

}  // namespace korv::test
