#pragma once

// What a run writes and where a station keeps its records, found usable
// before any port is opened: the one start-up of korvantemis-flash (with
// or without --station) and of the line window. It returns facts; the
// faces word a refusal (console/StartWords).

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "image/ImageStore.h"
#include "jobs/StandInStationId.h"
#include "records/RecordBook.h"
#include "station/Station.h"

namespace korv::jobs {

struct ReadyImage {
    ImageStore image;
    std::string sha256;      // hex
    std::string path;        // as the station file or the command line names it; empty for the built-in one
    std::string recordName;  // as the records give it: the file's name, or "built-in"
    std::string version;     // the built-in image's; a file tells none
};

// Why nothing can start.
struct StartRefusal {
    enum class Kind {
        StationFile,     // problems: the file's mistakes, each with its line
        NoBuiltInImage,  // the program carries no usable image and none was named
        Image,           // imageError: the named image cannot be used
        Records,         // recordFailure: the records' folder cannot take records
        ImagePin,        // imagePath, pinnedSha256, imageSha256: not the image the station file pins
    };
    Kind kind = Kind::StationFile;
    std::string stationFile;  // as given
    std::vector<station::StationProblem> problems;
    std::string imageError;
    records::RecordFailure recordFailure;
    std::string imagePath;     // the image loaded, as the station file names it; empty for the built-in one
    std::string pinnedSha256;  // the checksum the station file gives, lower-case hex
    std::string imageSha256;   // the image's own
};

struct ReadyStation {
    station::Station station;  // its stationId set, from the file or as below
    ReadyImage image;
    std::unique_ptr<records::RecordBook> book;  // checked: its folder takes records
    std::optional<StandInStationId> standInId;  // the file has no id and took none
};

// The id of a station whose file cannot hold one: a name-based UUID
// (version 8) from the SHA-256 of the computer's name and the file's
// absolute path, so that it stays the same from one start to the next and
// differs between computers and between files.
std::string derivedStationId(const std::string& hostName, const std::string& absolutePath);

// The image at path (UTF-8), or the built-in one for an empty path.
std::variant<ReadyImage, StartRefusal> loadImage(const std::string& path);

// The station file read and judged, its image loaded (and, when the file
// pins one, found to be exactly that image) and its records' folder
// checked, in that order; the first that fails refuses the start. A file
// without station_id then gets one: a new UUID appended to it, so that the
// station keeps it from then on; when the file cannot be written, the
// station uses the derived id, and standInId says so.
std::variant<ReadyStation, StartRefusal> startStation(const std::string& stationFile);

}  // namespace korv::jobs
