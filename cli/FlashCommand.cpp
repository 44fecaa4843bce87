#include "cli/FlashCommand.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "cli/RunContext.h"
#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/ListingJson.h"
#include "console/ListingText.h"
#include "console/Reasons.h"
#include "console/StandardOutput.h"
#include "console/StartWords.h"
#include "console/TerminalText.h"
#include "host/Host.h"
#include "jobs/StationStart.h"
#include "lang/Translate.h"
#include "listing/PortListing.h"
#include "trace/WireTrace.h"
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

// What a run writes, and with --station the station it runs, refused
// before any port is opened when either cannot be used.
struct Start {
    std::optional<jobs::ReadyStation> station;
    jobs::ReadyImage image;
};

std::variant<Start, jobs::StartRefusal> startRun(const Options& options)
{
    if (!options.station.empty()) {
        std::variant<jobs::ReadyStation, jobs::StartRefusal> station = jobs::startStation(options.station);
        if (auto* refusal = std::get_if<jobs::StartRefusal>(&station))
            return std::move(*refusal);
        jobs::ReadyImage image = std::move(std::get<jobs::ReadyStation>(station).image);
        return Start{std::move(std::get<jobs::ReadyStation>(station)), std::move(image)};
    }
    std::variant<jobs::ReadyImage, jobs::StartRefusal> image = jobs::loadImage(options.image);
    if (auto* refusal = std::get_if<jobs::StartRefusal>(&image))
        return std::move(*refusal);
    return Start{std::nullopt, std::move(std::get<jobs::ReadyImage>(image))};
}

int refused(const jobs::StartRefusal& refusal)
{
    for (const std::string& line : refusalLines(refusal))
        tellError(line);
    return statusOf(refusalExit(refusal));
}

// Opens --trace's file, if given: an error text when it cannot be opened.
std::optional<std::string> openTrace(const std::string& path, std::shared_ptr<WireTrace>& trace)
{
    if (path.empty())
        return std::nullopt;
    std::string error;
    trace = WireTrace::open(path, std::string("korvantemis-flash ") + kProjectVersion, error);
    if (!trace)
        return error;
    return std::nullopt;
}

// The log file the result lines are appended to, open for the whole run.
struct LogFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
    std::optional<StandardOutput> out;
};

// Opens --log's file, if given: an error text when it cannot be opened.
std::optional<std::string> openLog(const std::string& path, LogFile& log)
{
    if (path.empty())
        return std::nullopt;
    errno = 0;
    log.file.reset(host::openFile(path, "a"));
    if (!log.file)
        return fill(tr("cannot open the log file %1: %2"), {path, lang::systemErrorText(errno != 0 ? errno : ENOENT)});
    log.out.emplace(log.file.get(), 0, fill(tr("the log file %1"), {path}));
    return std::nullopt;
}

// "Image: ..., SHA-256 ...", said first, so that a log tells what was written.
std::string imageLine(const jobs::ReadyImage& image)
{
    const std::string name
        = image.path.empty() ? std::string(tr("the built-in image")) : fill(tr("the image file %1"), {image.path});
    return fill(tr("Image: %1, %2 bytes, SHA-256 %3"), {name, std::to_string(image.image.size()), image.sha256});
}

// The run itself, on the ports, the watch or the station the options give.
int runOn(RunContext& context, std::optional<jobs::ReadyStation>& station, const std::vector<PortTarget>& targets,
          const std::string& imageName)
{
    if (station)
        return runStation(context, {station->station, *station->book, imageName, station->standInId});
    if (context.options.watch)
        return runWatch(context);
    if (targets.size() == 1)
        return runOnePort(context, targets.front());
    return runManyPorts(context, targets);
}

}  // namespace

int runFlash(const Options& options, InterruptWatcher& interrupts, StandardOutput& out)
{
    if (options.action == Options::Action::Learn)
        return runLearning(options.station, options.image, out, interrupts);
    // A station file with a mistake, an unusable image or records that
    // cannot be kept: refused before any port is opened.
    std::variant<Start, jobs::StartRefusal> started = startRun(options);
    if (const auto* refusal = std::get_if<jobs::StartRefusal>(&started))
        return refused(*refusal);
    Start& start = std::get<Start>(started);

    const std::vector<PortTarget> targets = resolve(options.ports);
    if (const auto twice = sameDeviceTwice(targets))
        return usageError(*twice);

    std::shared_ptr<WireTrace> trace;
    if (const std::optional<std::string> error = openTrace(options.trace, trace))
        return usageError(*error);
    LogFile log;
    if (const std::optional<std::string> error = openLog(options.log, log))
        return usageError(*error);

    const bool identifyOnly = options.action == Options::Action::Identify;
    std::function<void(const Summary&)> ended;
    if (trace)
        ended = [trace](const Summary& summary) { traceResult(*trace, summary); };
    RunContext context{options,
                       out,
                       log.out ? &*log.out : nullptr,
                       identifyOnly ? std::string() : imageLine(start.image),
                       // JSON is UTF-8 whatever the terminal takes.
                       options.json || terminalTakesUtf8(),
                       {start.image.image,
                        start.image.sha256,
                        {options.identifyTimeout, identifyOnly, trace},
                        interrupts,
                        std::move(ended)}};
    if (start.station)
        context.jobs.settings.acceptedModels = start.station->station.models;

    const int status = runOn(context, start.station, targets, start.image.recordName);
    return log.out ? log.out->settle(status, tr("lines are missing from it")) : status;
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
