/*
 * Reads a firmware image file that must be exactly the expected size. It returns either the bytes
 * or a translated message naming the path and the reason the file was refused.
 */
#include "image/ImageFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "host/Host.h"
#include "lang/Translate.h"

namespace korv {
namespace {

ImageFileContents refused(std::string why)
{
    return {std::nullopt, std::move(why)};
}

}  // namespace

ImageFileContents readImageFile(const std::string& path, std::size_t expectedSize)
{
    // Cleared so that a value left over from an earlier call is not reported as this open's cause;
    // if opening fails without setting errno, ENOENT is reported.
    errno = 0;
    // The deleter closes the file on every return path.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(host::openFile(path, "rb"), &std::fclose);
    if (!file)
        return refused(lang::fill(lang::tr("cannot open the image file %1: %2"),
                                  {path, lang::systemErrorText(errno != 0 ? errno : ENOENT)}));
    // One byte more than wanted tells a longer file from an exact one
    // without reading all of a file that is far too large.
    std::vector<std::uint8_t> bytes(expectedSize + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // Checked before the size, so a read error is not reported as a short file.
    if (std::ferror(file.get()) != 0)
        return refused(lang::fill(lang::tr("cannot read the image file %1: %2"),
                                  {path, lang::systemErrorText(errno != 0 ? errno : EIO)}));
    // With expectedSize 4 the buffer holds 5: a 4-byte file gives got 4 and is accepted, a 9-byte
    // file gives got 5 and is "more than 4", a 3-byte file gives got 3.
    if (got != expectedSize) {
        const std::string expected = std::to_string(expectedSize);
        if (got > expectedSize)
            return refused(lang::fill(lang::tr("the image file %1 holds more than %2 bytes; an image must be "
                                               "exactly %2 bytes"),
                                      {path, expected}));
        // trn picks the singular or plural text by the count read.
        return refused(lang::fill(lang::trn("the image file %1 holds %2 byte; an image must be exactly %3 bytes",
                                            "the image file %1 holds %2 bytes; an image must be exactly %3 bytes", got),
                                  {path, std::to_string(got), expected}));
    }
    // Drops the extra probe byte, which is still unread here.
    bytes.resize(expectedSize);
    return {std::move(bytes), {}};
}

}  // namespace korv
