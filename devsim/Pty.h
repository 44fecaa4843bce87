#pragma once

#include <string>
#include <string_view>

namespace korv::devsim {

// A pseudo-terminal whose slave side stays open here as well, so that the
// master never sees a hang-up while the program has the port closed.
//
// Holding the slave open has one side effect a real port does not have: a
// program's exclusive use (TIOCEXCL) would outlive its close, and a user
// without root could not open the port again. So each close of the slave is
// watched for, and exclusive use is ended as the last close of a real port
// ends it.
class Pty {
public:
    Pty();
    ~Pty() { close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void close();

    int master() const { return master_; }
    int closeWatch() const { return closes_; }

    // Called when closeWatch() is readable: the program has closed the port.
    void portClosed() const;
    const std::string& path() const { return path_; }

    void writeAll(std::string_view bytes) const;

private:
    int master_ = -1;
    int slave_ = -1;
    int closes_ = -1;
    std::string path_;
};

}  // namespace korv::devsim
