#include "ports/linux/SystemFiles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace korv {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kValueLimit = 4096;

// The pid an entry of the process table stands for; none for the other
// entries there ("self" is a link to one of the pids). The kernel writes
// pids without leading zeros, so a copy's "007" is none either.
std::optional<int> pidOf(std::string_view name)
{
    if (name.starts_with('0'))
        return std::nullopt;
    int pid = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, pid);
    if (error != std::errc() || stop != end || pid <= 0)
        return std::nullopt;
    return pid;
}

}  // namespace

std::string readSystemValue(const fs::path& file)
{
    // Non-blocking, so that a fifo in a copied tree does not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string value(kValueLimit, '\0');
    std::size_t size = 0;
    while (size < value.size()) {
        const ssize_t got = ::read(fd, value.data() + size, value.size() - size);
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
        if (value.find('\n') < size)
            break;
    }
    ::close(fd);
    const std::size_t lineEnd = value.find('\n');
    // A line cut off at the limit would be a wrong value, not a short one.
    if (lineEnd == std::string::npos && size == value.size())
        return {};
    value.resize(std::min(size, lineEnd));
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.pop_back();
    return value;
}

std::string linkTargetName(const fs::path& link)
{
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

std::map<std::string, std::vector<PortHolder>> holdersByOpenFile(const fs::path& procDir, const OpenFileKey& keyOf)
{
    std::map<std::string, std::vector<PortHolder>> holders;
    std::array<char, PATH_MAX> target{};
    std::error_code ec;
    for (fs::directory_iterator process(procDir, ec), end; !ec && process != end; process.increment(ec)) {
        const std::optional<int> pid = pidOf(process->path().filename().native());
        if (!pid)
            continue;
        std::vector<std::string> held;
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end; fd.increment(fdError)) {
            const ssize_t length = ::readlink(fd->path().c_str(), target.data(), target.size());
            const std::string_view text(target.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
            std::string key = keyOf(fd->path(), text);
            if (!key.empty() && std::find(held.begin(), held.end(), key) == held.end())
                held.push_back(std::move(key));
        }
        if (held.empty())
            continue;
        const PortHolder holder{*pid, readSystemValue(process->path() / "comm")};
        for (const std::string& key : held)
            holders[key].push_back(holder);
    }
    for (auto& [key, list] : holders)
        std::sort(list.begin(), list.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

}  // namespace korv
