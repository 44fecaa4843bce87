#include "console/StartWords.h"

#include "console/StationCounts.h"
#include "lang/Translate.h"

namespace korv::console {

using jobs::StartRefusal;
using lang::fill;
using lang::tr;

std::vector<std::string> refusalLines(const StartRefusal& refusal)
{
    switch (refusal.kind) {
    case StartRefusal::Kind::StationFile: {
        std::vector<std::string> lines;
        for (const station::StationProblem& problem : refusal.problems)
            lines.push_back(station::problemText(refusal.stationFile, problem));
        return lines;
    }
    case StartRefusal::Kind::NoBuiltInImage:
        return {tr("this program carries no usable firmware image")};
    case StartRefusal::Kind::Image:
        return {refusal.imageError};
    case StartRefusal::Kind::Records:
        return {fill(tr("the records cannot be kept: %1"), {recordFailureText(refusal.recordFailure)})};
    case StartRefusal::Kind::ImagePin: {
        const std::string image = refusal.imagePath.empty() ? std::string(tr("the program's built-in image"))
                                                            : fill(tr("the image %1"), {refusal.imagePath});
        return {fill(tr("%1 has the checksum (SHA-256) %2; the station file %3 pins %4: give the station the "
                        "image it names, or, once the new image is confirmed, put its checksum in image_sha256"),
                     {image, refusal.imageSha256, refusal.stationFile, refusal.pinnedSha256})};
    }
    }
    return {};
}

ExitCode refusalExit(const StartRefusal& refusal)
{
    switch (refusal.kind) {
    case StartRefusal::Kind::StationFile:
    case StartRefusal::Kind::Image:
    case StartRefusal::Kind::ImagePin:
        return ExitCode::UsageError;
    case StartRefusal::Kind::NoBuiltInImage:
        return ExitCode::TransferFailed;
    case StartRefusal::Kind::Records:
        return ExitCode::RecordFailed;
    }
    return ExitCode::UsageError;
}

}  // namespace korv::console
