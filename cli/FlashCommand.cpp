#include "cli/FlashCommand.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "cli/RunContext.h"
#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/ListingJson.h"
#include "console/ListingText.h"
#include "console/Reasons.h"
#include "console/StandardOutput.h"
#include "console/StationCounts.h"
#include "console/TerminalText.h"
#include "host/Host.h"
#include "image/ImageFile.h"
#include "image/Sha256.h"
#include "lang/Translate.h"
#include "listing/PortListing.h"
#include "trace/WireTrace.h"
#include "update/Protocol.h"
#include "version/Version.h"

namespace korv::cli {
namespace {

using namespace console;
using jobs::PortTarget;
using jobs::Summary;
using lang::fill;
using lang::tr;

// Each port as the user named it, with the device it stands for now.
std::vector<PortTarget> resolve(const std::vector<PortChoice>& choices)
{
    const PortMap ports = PortMap::fromSystem();
    std::vector<PortTarget> targets;
    for (const PortChoice& choice : choices) {
        const std::optional<int> number = choice.number();
        targets.push_back({choice, number ? ports.devicePath(*number).value_or(std::string()) : choice.devicePath()});
    }
    return targets;
}

// Two names for one device would have two channels fight over it.
std::optional<std::string> sameDeviceTwice(const std::vector<PortTarget>& targets)
{
    std::vector<std::string> seen;
    for (const PortTarget& target : targets) {
        if (target.path.empty())
            continue;
        std::error_code error;
        std::filesystem::path real = std::filesystem::canonical(host::pathFromUtf8(target.path), error);
        const std::string device = error ? target.path : host::utf8FromPath(real);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] == device)
                return fill(tr("%1 and %2 are the same device"), {targets[i].choice.name(), target.choice.name()});
        }
        seen.push_back(device);
    }
    return std::nullopt;
}

int usageError(const std::string& why)
{
    tellError(why);
    return statusOf(ExitCode::UsageError);
}

// The wire trace ends each port's run with what came of it, the cause of a
// failure included.
void traceResult(WireTrace& trace, const Summary& summary)
{
    const std::string reason = reasonText(summary, true);
    trace.note(summary.port,
               std::string("result ") + jobs::resultName(summary.outcome) + (reason.empty() ? "" : ": " + reason));
}

}  // namespace

int runFlash(const Options& options, InterruptWatcher& interrupts, StandardOutput& out)
{
    if (options.action == Options::Action::Learn)
        return runLearning(options.station, out, interrupts);
    // A station file with a mistake is refused before any port is opened.
    std::optional<station::Station> station;
    std::string imagePath = options.image;
    if (!options.station.empty()) {
        station::ParsedStation parsed = station::readStationFile(options.station);
        if (!parsed.station) {
            for (const station::StationProblem& problem : parsed.problems)
                tellError(station::problemText(options.station, problem));
            return statusOf(ExitCode::UsageError);
        }
        station = std::move(parsed.station);
        imagePath = station->image;
    }

    // Nothing is opened before the image is known to be usable.
    ImageStore image;
    std::string imageText;
    std::string imageName = "built-in";
    if (imagePath.empty()) {
        image = ImageStore::loadEmbedded();
        if (image.size() != protocol::kImageBytes) {
            tellError(tr("this program carries no usable firmware image"));
            return statusOf(ExitCode::TransferFailed);
        }
        imageText = tr("the built-in image");
    } else {
        ImageFileContents file = readImageFile(imagePath, protocol::kImageBytes);
        if (!file.bytes)
            return usageError(file.error);
        image = ImageStore(std::move(*file.bytes));
        imageText = fill(tr("the image file %1"), {imagePath});
        imageName = host::utf8FromPath(host::pathFromUtf8(imagePath).filename());
    }
    const std::string sha256 = Sha256::hex(image.bytes());

    const std::vector<PortTarget> targets = resolve(options.ports);
    if (const auto twice = sameDeviceTwice(targets))
        return usageError(*twice);

    // A station that cannot keep its records does not start.
    std::optional<records::RecordBook> book;
    if (station) {
        book.emplace(station->records, station->name, station->shared);
        if (const std::optional<records::RecordFailure> failure = book->check()) {
            tellError(fill(tr("the records cannot be kept: %1"), {recordFailureText(*failure)}));
            return statusOf(ExitCode::RecordFailed);
        }
    }

    std::shared_ptr<WireTrace> trace;
    if (!options.trace.empty()) {
        std::string error;
        trace = WireTrace::open(options.trace, std::string("korvantemis-flash ") + kProjectVersion, error);
        if (!trace)
            return usageError(error);
    }

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFile(nullptr, &std::fclose);
    std::optional<StandardOutput> log;
    if (!options.log.empty()) {
        errno = 0;
        logFile.reset(host::openFile(options.log, "a"));
        if (!logFile)
            return usageError(fill(tr("cannot open the log file %1: %2"),
                                   {options.log, lang::systemErrorText(errno != 0 ? errno : ENOENT)}));
        log.emplace(logFile.get(), 0, fill(tr("the log file %1"), {options.log}));
    }

    // JSON is UTF-8 whatever the terminal takes.
    const bool utf8 = options.json || terminalTakesUtf8();
    const bool identifyOnly = options.action == Options::Action::Identify;
    std::function<void(const Summary&)> ended;
    if (trace)
        ended = [trace](const Summary& summary) { traceResult(*trace, summary); };
    RunContext context{
        options,
        out,
        log ? &*log : nullptr,
        identifyOnly ? std::string()
                     : fill(tr("Image: %1, %2 bytes, SHA-256 %3"), {imageText, std::to_string(image.size()), sha256}),
        utf8,
        {image, sha256, {options.identifyTimeout, identifyOnly, trace}, interrupts, std::move(ended)}};
    if (station)
        context.jobs.settings.acceptedModels = station->models;

    int status = 0;
    if (station)
        status = runStation(context, {*station, *book, imageName});
    else if (options.watch)
        status = runWatch(context);
    else if (targets.size() == 1)
        status = runOnePort(context, targets.front());
    else
        status = runManyPorts(context, targets);
    return log ? log->settle(status, tr("lines are missing from it")) : status;
}

int runList(StandardOutput& out, const Options& options)
{
    const SystemRoot root(options.sysroot);
    const PortMap ports
        = root.isCopy() ? PortMap::fromSysfs(root.file("/sys/class/tty"), root.file("/dev")) : PortMap::fromSystem();
    const listing::Listing listing = listing::listPorts(ports, root);
    if (options.json) {
        for (const std::string& line : listingJson(listing))
            out.write(line + "\n");
    } else {
        out.write(listingText(listing.ports, listing.adapters));
    }
    return out.settle(statusOf(ExitCode::Updated), tr("the port listing is lost"));
}

}  // namespace korv::cli
