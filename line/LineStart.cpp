#include "line/LineStart.h"

#include "console/StationCounts.h"
#include "host/Host.h"
#include "image/EmbeddedImage.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "lang/Translate.h"
#include "line/StationLine.h"
#include "line/TileWords.h"
#include "station/Station.h"
#include "update/Protocol.h"

namespace korv::line {

using lang::fill;
using lang::tr;

LineStart openLine(const std::optional<std::filesystem::path>& stationFile)
{
    if (!stationFile)
        return {nullptr, noStationText()};
    const std::string path = host::utf8FromPath(*stationFile);
    std::error_code error;
    if (!std::filesystem::exists(*stationFile, error) && !error)
        return {nullptr, missingStationText(path)};
    station::ParsedStation parsed = station::readStationFile(path);
    if (!parsed.station) {
        std::string problem;
        for (const station::StationProblem& each : parsed.problems) {
            if (!problem.empty())
                problem += '\n';
            problem += station::problemText(path, each);
        }
        return {nullptr, problem};
    }
    station::Station& station = *parsed.station;

    LineImage image;
    if (station.image.empty()) {
        image.image = ImageStore::loadEmbedded();
        if (image.image.size() != protocol::kImageBytes)
            return {nullptr, tr("this program carries no usable firmware image")};
        image.name = tr("the built-in image");
        image.recordName = "built-in";
        image.version = kEmbeddedImageVersion;
    } else {
        ImageFileContents file = readImageFile(station.image, protocol::kImageBytes);
        if (!file.bytes)
            return {nullptr, file.error};
        image.image = ImageStore(std::move(*file.bytes));
        image.name = host::utf8FromPath(host::pathFromUtf8(station.image).filename());
        image.recordName = image.name;
    }
    image.sha256 = Sha256::hex(image.image.bytes());

    // A station that cannot keep its records does not start.
    auto book = std::make_unique<records::RecordBook>(station.records, station.name, station.shared);
    if (const std::optional<records::RecordFailure> failure = book->check())
        return {nullptr, fill(tr("the records cannot be kept: %1"), {console::recordFailureText(*failure)})};
    return {std::make_unique<StationLine>(std::move(station), std::move(image), std::move(book)), {}};
}

}  // namespace korv::line
