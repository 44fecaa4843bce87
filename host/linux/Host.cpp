#include "host/Host.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korv::host {

// Linux's names are bytes; UTF-8 is only what they usually hold, so they
// pass unchanged, a name in another encoding included.

std::vector<std::string> programArguments(int argc, char** argv)
{
    if (argc < 2)
        return {};
    return {argv + 1, argv + argc};
}

std::optional<std::string> environmentVariable(const char* name)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the program changes no variable
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

int syncFile(std::FILE* file)
{
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

int randomBytes(std::span<std::uint8_t> out)
{
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            got += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string hostName()
{
    // HOST_NAME_MAX is 64 on Linux; a longer buffer and a terminator of our
    // own cover a name cut short without one.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::filesystem::path pathFromUtf8(const std::string& path)
{
    return {path};
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    return path.string();
}

}  // namespace korv::host
