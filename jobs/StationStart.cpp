#include "jobs/StationStart.h"

#include "host/Host.h"
#include "image/EmbeddedImage.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "update/Protocol.h"

namespace korv::jobs {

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
    ReadyStation ready{std::move(*parsed.station), {}, nullptr};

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
    return ready;
}

}  // namespace korv::jobs
