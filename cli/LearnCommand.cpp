/*
 * Learns a station file by watching for serial ports that appear: each newly plugged adapter
 * becomes a slot appended to the file. A slot is bound to the port's USB socket or, failing that,
 * to its port number or device path. runLearning first reads an existing file or writes a new one
 * naming the image and its SHA-256, then parses it and hands the station to Learning.
 * Learning::run starts a PortWatch that leaves alone the ports present at the start, takes each
 * new port once it has settled, and ends when Ctrl-C stops the watch. Each slot goes to disk
 * before it is added in memory, so the file and the slot list agree.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <variant>

#include "cli/RunContext.h"
#include "console/ExitCode.h"
#include "console/Reasons.h"
#include "console/StandardOutput.h"
#include "console/StartWords.h"
#include "host/Host.h"
#include "host/Uuid.h"
#include "jobs/PortWatch.h"
#include "jobs/StationStart.h"
#include "lang/Translate.h"
#include "ports/PortMap.h"
#include "ports/PortSocket.h"
#include "ports/PresentPorts.h"
#include "serial/PortName.h"

namespace korv::cli {
namespace {

using namespace std::chrono_literals;
using console::StandardOutput;
using lang::fill;
using lang::tr;
using station::Slot;
using station::SlotPlace;
using Clock = std::chrono::steady_clock;

// udev names a new adapter's socket a moment after its port appears.
constexpr auto kSettle = 1s;

// The station's name in a new file: the file's own name without its ending.
std::string nameFromFile(const std::string& file)
{
    // stem drops the folder and the last extension, e.g. "lines/bench.station" gives "bench"; a
    // path with no stem gets the translated "Station".
    const std::string stem = host::utf8FromPath(host::pathFromUtf8(file).stem());
    return stem.empty() ? std::string(tr("Station")) : stem;
}

// Where a new port's slot is bound: its socket; a port that is not USB by
// its number, or by its path when it has none.
SlotPlace placeOf(int number, const std::string& path)
{
    // A socket found for the path wins; a port number is used only when positive, so 0 or less
    // falls through to the device path.
    if (std::string socket = portSocket(path); !socket.empty())
        return station::SocketPlace{std::move(socket)};
    if (number > 0)
        return station::PortPlace{number};
    return station::DevicePlace{path};
}

std::string placeText(const SlotPlace& place)
{
    // The label follows the alternative held, so the user sees which kind of binding a slot got.
    const char* pattern = std::holds_alternative<station::SocketPlace>(place) ? tr("socket %1")
        : std::holds_alternative<station::PortPlace>(place)                   ? tr("port %1")
                                                                              : tr("device %1");
    return fill(pattern, {station::placeValue(place)});
}

// Writes text to the station file, mode "wb" or "ab", and has it put on the
// disk; why not, in the user's words, when it cannot.
std::optional<std::string> writeStationFile(const std::string& path, const char* mode, const std::string& text)
{
    // errno is cleared so that a failure which sets none is reported as EIO rather than as a stale
    // error.
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(host::openFile(path, mode), &std::fclose);
    int error = file ? 0 : (errno != 0 ? errno : EIO);
    // A short write keeps its errno, and the file is synced only when opening and writing both
    // succeeded.
    if (file && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
        error = errno != 0 ? errno : EIO;
    // syncFile's result is kept as the error number, so a file written but not put on disk is
    // still reported.
    if (file && error == 0)
        error = host::syncFile(file.get());
    if (error == 0)
        return std::nullopt;
    return fill(tr("cannot write the station file %1: %2"), {path, lang::systemErrorText(error)});
}

// Holds the station learnt so far next to the file it is appended to; run is called once per
// learning session.
class Learning {
public:
    Learning(std::string file, station::Station station, StandardOutput& out)
        : file_(std::move(file)),
          station_(std::move(station)),
          out_(out)
    {
    }

    int run(jobs::InterruptSource& interrupts);

private:
    static jobs::PortWatch::Places portsNow();
    void take(int number, const std::string& path);
    std::string nextName() const;

    std::string file_;
    station::Station station_;
    StandardOutput& out_;
    // The ports there at the start are left alone.
    jobs::PortWatch watch_{{kSettle, {}, false}, portsNow};
};

jobs::PortWatch::Places Learning::portsNow()
{
    jobs::PortWatch::Places ports;
    // Each present port is keyed by its number; its path and device are moved out of the temporary
    // list.
    for (PresentPort& port : presentPorts(PortMap::fromSystem()))
        ports.emplace(port.number, jobs::Place{std::move(port.path), std::move(port.device), port.number});
    return ports;
}

std::string Learning::nextName() const
{
    // Starts at one past the slot count and counts up until a name is free. With slots "Jig 1" and
    // "Jig 3", it tries "Jig 3", finds it taken, and returns "Jig 4".
    for (std::size_t n = station_.slots.size() + 1;; ++n) {
        std::string name = fill(lang::trc("slot name", "Jig %1"), {std::to_string(n)});
        const bool taken = std::any_of(station_.slots.begin(), station_.slots.end(),
                                       [&name](const Slot& slot) { return slot.name == name; });
        if (!taken)
            return name;
    }
}

void Learning::take(int number, const std::string& path)
{
    // A port whose place is already a slot is reported and left alone, so replugging a learnt jig
    // adds nothing.
    const SlotPlace place = placeOf(number, path);
    const std::string where = console::portWhere(portNameOf(number), path);
    for (const Slot& slot : station_.slots) {
        if (slot.place == place) {
            out_.write(fill(tr("%1: %2 is already the slot %3\n"), {where, placeText(place), slot.name}));
            return;
        }
    }
    const Slot slot{nextName(), place, 0};
    // Appended with "ab" and synced before the slot joins station_, so a failed write leaves it
    // out both on disk and in memory.
    if (const std::optional<std::string> failure = writeStationFile(file_, "ab", station::slotText(slot))) {
        console::tellError(*failure);
        return;
    }
    station_.slots.push_back(slot);
    out_.write(fill(tr("%1: %2, %3\n"), {slot.name, placeText(place), where}));
    // Slots not bound to a socket get a note saying what they are bound to instead.
    if (!std::holds_alternative<station::SocketPlace>(place))
        out_.write(fill(tr("  (not a USB adapter: the slot is bound to its %1, not to a socket)\n"),
                        {std::holds_alternative<station::PortPlace>(place) ? tr("port name") : tr("device path")}));
}

int Learning::run(jobs::InterruptSource& interrupts)
{
    // Ctrl-C stops the watch from the watcher's thread; the loop below ends once wait returns
    // false.
    interrupts.watch([this] { watch_.stop(); });
    watch_.look(Clock::now());
    out_.write(fill(lang::trn("station file %1 (station %2, %3 slot): plug the adapter of the next jig in; the ports "
                              "there now are left alone; Ctrl-C ends\n",
                              "station file %1 (station %2, %3 slots): plug the adapter of the next jig in; the "
                              "ports there now are left alone; Ctrl-C ends\n",
                              static_cast<unsigned long>(station_.slots.size())),
                    {file_, station_.name, std::to_string(station_.slots.size())}));
    // Every port is accepted: the filter given to takeDue and wait rejects none.
    const auto always = [](int) { return true; };
    for (;;) {
        // takeDue hands over ports that have waited out kSettle; placeOf is dereferenced, so a due
        // port is taken to still have a place.
        for (const int number : watch_.takeDue(Clock::now(), always))
            take(number, watch_.placeOf(number)->path);
        if (!watch_.wait(jobs::NextWake(Clock::now()), always))
            break;
    }
    // Cleared before the summary; an empty handler returns only after a running call ends, so
    // nothing touches this Learning afterwards.
    interrupts.watch({});
    out_.write(fill(lang::trn("%1 slot in %2; the line starts with: korvantemis-flash --station %2\n",
                              "%1 slots in %2; the line starts with: korvantemis-flash --station %2\n",
                              static_cast<unsigned long>(station_.slots.size())),
                    {std::to_string(station_.slots.size()), file_}));
    // A summary that could not be written turns the success status into kOutputFailed.
    return out_.settle(console::statusOf(console::ExitCode::Updated), tr("the slots it took are lost from the screen"));
}

}  // namespace

int runLearning(const std::string& stationFile, const std::string& imageFile, StandardOutput& out,
                InterruptWatcher& interrupts)
{
    std::error_code error;
    // An error from exists leaves it false, so an unreadable path is treated as a new file.
    const bool exists = std::filesystem::exists(host::pathFromUtf8(stationFile), error);
    station::ParsedStation parsed;
    if (exists && !imageFile.empty()) {
        // The file names its image already: one place says what the line writes.
        console::tellError(fill(tr("%1 is there already, with its image: --image goes with --learn only for a new "
                                   "station file"),
                                {stationFile}));
        return console::statusOf(console::ExitCode::UsageError);
    }
    if (exists) {
        parsed = station::readStationFile(stationFile, true);
    } else {
        // A new file names the image given, or none for the one the
        // program carries, and is pinned to it.
        const std::variant<jobs::ReadyImage, jobs::StartRefusal> image = jobs::loadImage(imageFile);
        // ready is null when no image could be loaded; without --image that is not refused, and
        // the file gets an empty hash.
        const auto* ready = std::get_if<jobs::ReadyImage>(&image);
        // A program without an image of its own still learns a file, unpinned.
        if (const auto* refusal = std::get_if<jobs::StartRefusal>(&image); refusal && !imageFile.empty()) {
            for (const std::string& line : console::refusalLines(*refusal))
                console::tellError(line);
            return console::statusOf(console::refusalExit(*refusal));
        }
        // Taken whole, so that the file names it wherever it is moved to.
        const std::string named = imageFile.empty()
            ? std::string()
            : host::utf8FromPath(std::filesystem::absolute(host::pathFromUtf8(imageFile), error));
        // A new station is a station of its own, whatever its name.
        const std::string text = station::newStationText(nameFromFile(stationFile), randomUuid(), named,
                                                         ready ? ready->sha256 : std::string());
        // Opened with "wb", which replaces any content; reached only when the file was not found.
        if (const std::optional<std::string> failure = writeStationFile(stationFile, "wb", text)) {
            console::tellError(*failure);
            return console::statusOf(console::ExitCode::UsageError);
        }
        // The text just written is parsed directly rather than read back, with the file's folder
        // passed along.
        parsed = station::parseStation(text, host::utf8FromPath(host::pathFromUtf8(stationFile).parent_path()), true);
    }
    // Any problem in the existing or new file is listed and ends the run with a usage error before
    // any port is watched.
    if (!parsed.station) {
        for (const station::StationProblem& problem : parsed.problems)
            console::tellError(station::problemText(stationFile, problem));
        return console::statusOf(console::ExitCode::UsageError);
    }
    // The station moves into Learning, which appends to the same file path.
    Learning learning(stationFile, std::move(*parsed.station), out);
    return learning.run(interrupts);
}

}  // namespace korv::cli
