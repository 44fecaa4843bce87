#include "jobs/StationStart.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "host/Host.h"
#include "host/Uuid.h"
#include "image/EmbeddedImage.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "update/Protocol.h"

namespace korv::jobs {
namespace {

// The file's absolute path, its "." and ".." and links resolved where they
// can be, so that each way of naming one file gives one path.
std::string absolutePath(const std::string& file)
{
    const std::filesystem::path path = host::pathFromUtf8(file);
    std::error_code error;
    std::filesystem::path whole = std::filesystem::weakly_canonical(path, error);
    if (error)
        whole = std::filesystem::absolute(path, error).lexically_normal();
    return host::utf8FromPath(error ? path : whole);
}

// A station file without an id is given one for good, or, when it cannot
// be written, the station goes by the id derived from where it is.
void giveStationId(const std::string& stationFile, ReadyStation& ready)
{
    std::string id = randomUuid();
    // A system without random bytes leaves no id to write.
    if (const int error = id.empty() ? EIO : station::appendStationId(stationFile, id); error != 0) {
        id = derivedStationId(host::hostName(), absolutePath(stationFile));
        ready.standInId = StandInStationId{id, stationFile, error};
    }
    ready.station.stationId = std::move(id);
}

}  // namespace

std::string derivedStationId(const std::string& hostName, const std::string& absolutePath)
{
    // A host's name holds no line break: the two cannot run into each other.
    const std::string name = hostName + '\n' + absolutePath;
    Sha256 sha;
    sha.add({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    return digestUuid(sha.finish());
}

std::variant<ReadyImage, StartRefusal> loadImage(const std::string& path)
{
    ReadyImage ready;
    if (path.empty()) {
        ready.image = ImageStore::loadEmbedded();
        if (ready.image.size() != protocol::kImageBytes)
            return StartRefusal{StartRefusal::Kind::NoBuiltInImage, {}, {}, {}, {}, {}, {}, {}};
        ready.recordName = "built-in";
        ready.version = kEmbeddedImageVersion;
    } else {
        ImageFileContents file = readImageFile(path, protocol::kImageBytes);
        if (!file.bytes)
            return StartRefusal{StartRefusal::Kind::Image, {}, {}, std::move(file.error), {}, {}, {}, {}};
        ready.image = ImageStore(std::move(*file.bytes));
        ready.path = path;
        ready.recordName = host::utf8FromPath(host::pathFromUtf8(path).filename());
    }
    ready.sha256 = Sha256::hex(ready.image.bytes());
    return ready;
}

std::variant<ReadyStation, StartRefusal> startStation(const std::string& stationFile)
{
    station::ParsedStation parsed = station::readStationFile(stationFile);
    if (!parsed.station)
        return StartRefusal{
            StartRefusal::Kind::StationFile, stationFile, std::move(parsed.problems), {}, {}, {}, {}, {}};
    ReadyStation ready{std::move(*parsed.station), {}, nullptr, std::nullopt};

    std::variant<ReadyImage, StartRefusal> image = loadImage(ready.station.image);
    if (auto* refusal = std::get_if<StartRefusal>(&image)) {
        refusal->stationFile = stationFile;
        return std::move(*refusal);
    }
    ready.image = std::move(std::get<ReadyImage>(image));
    // Both are lower-case hex: the station file keeps its checksum so.
    if (!ready.station.imageSha256.empty() && ready.station.imageSha256 != ready.image.sha256) {
        return StartRefusal{StartRefusal::Kind::ImagePin, stationFile,       {}, {}, {}, ready.image.path,
                            ready.station.imageSha256,    ready.image.sha256};
    }

    ready.book = std::make_unique<records::RecordBook>(ready.station.records, ready.station.name, ready.station.shared);
    if (std::optional<records::RecordFailure> failure = ready.book->check())
        return StartRefusal{StartRefusal::Kind::Records, stationFile, {}, {}, std::move(*failure), {}, {}, {}};
    // Last, so that a file refused for anything else is left as it is.
    if (ready.station.stationId.empty())
        giveStationId(stationFile, ready);
    return ready;
}

}  // namespace korv::jobs
