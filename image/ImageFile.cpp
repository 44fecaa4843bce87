#include "image/ImageFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/Host.h"

namespace korv {
namespace {

ImageFileContents refused(std::string why)
{
    return {std::nullopt, std::move(why)};
}

std::string systemReason(int error)
{
    return std::strerror(error);  // NOLINT(concurrency-mt-unsafe): read before any worker thread starts
}

}  // namespace

ImageFileContents readImageFile(const std::string& path, std::size_t expectedSize)
{
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(host::openFile(path, "rb"), &std::fclose);
    if (!file)
        return refused("cannot open the image file " + path + ": " + systemReason(errno != 0 ? errno : ENOENT));
    // One byte more than wanted tells a longer file from an exact one
    // without reading all of a file that is far too large.
    std::vector<std::uint8_t> bytes(expectedSize + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()) != 0)
        return refused("cannot read the image file " + path + ": " + systemReason(errno != 0 ? errno : EIO));
    if (got != expectedSize) {
        const std::string size = got > expectedSize ? "more than " + std::to_string(expectedSize) : std::to_string(got);
        return refused("the image file " + path + " holds " + size + " bytes; an image must be exactly "
                       + std::to_string(expectedSize) + " bytes");
    }
    bytes.resize(expectedSize);
    return {std::move(bytes), {}};
}

}  // namespace korv
