// The real line window over a double of the engine that the test scripts:
// commands come on standard input, one a line, and what the window did with
// the engine (started it, read its view, asked what is busy, stopped it,
// sounded, scanned or picked: "scan <slot or -> <code>", "pick <slot>")
// goes to standard output, one line each. A scan comes to a refusal: no
// slot waits.
//
//   korvantemis-line-double.exe --tiles N
//
// Commands (texts in UTF-8, the rest of the line):
//   station NAME | image FILE VERSION SHA256
//   problem share-away FOLDER    the shared folder cannot be written (none: no problem)
//   counts UPDATED FAILED TODAY_UPDATED TODAY_FAILED    the station's
//   tile I STATE [PERCENT]       waiting identifying labelling writing updated failed stopped
//   tile-label I STATE [CODE]    wanted taken repeated (updated before on 01.12.2026) refused (no match) dropped
//   tile-text I FIELD TEXT       name port; device (MODEL VERSION); ended (HH:MM, today)
//   tile-failure I silent        the device stopped answering while written
//   tile-counts I UPDATED FAILED TODAY_UPDATED TODAY_FAILED
//   busy NAME|NAME...            the slots in the middle of an update (none: idle)
//   changed                      tells the window the view has changed
//   burst N                      N changes of tile 0's percent, 1 ms apart, each told
//   report                       prints "views N": how often the view was read
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "lang/Translate.h"
#include "lang/UserLanguage.h"
#include "line/LineEngine.h"
#include "line/win32/LineWindow.h"

namespace {

using korv::line::StationView;
using korv::line::Tile;
using korv::line::TileState;

std::mutex outputLock;

void say(const std::string& text)
{
    const std::lock_guard lock(outputLock);
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

class ScriptedEngine : public korv::line::LineEngine {
public:
    explicit ScriptedEngine(int tiles)
    {
        view_.name = "Линия 3";
        view_.imageFile = "kv12-8.7.bin";
        view_.imageVersion = "8.7";
        view_.imageSha256 = "0123abcd4567ef890123abcd4567ef890123abcd4567ef890123abcd4567ef89";
        for (int i = 1; i <= tiles; ++i) {
            Tile tile;
            tile.name = "Стенд " + std::to_string(i);
            tile.port = "COM" + std::to_string(i + 10);
            view_.tiles.push_back(tile);
        }
    }

    void start(std::function<void()> changed) override
    {
        {
            const std::lock_guard lock(lock_);
            changed_ = std::move(changed);
        }
        say("started");
    }
    StationView view() const override
    {
        ++views_;
        const std::lock_guard lock(lock_);
        return view_;
    }
    std::vector<std::string> busySlots() const override
    {
        const std::lock_guard lock(lock_);
        return busy_;
    }
    void stop() override { say("stopped"); }
    // A scan is told, and comes to a refusal the bar shows: no slot waits.
    void scan(std::string code, std::optional<std::size_t> slot) override
    {
        say("scan " + (slot ? std::to_string(*slot) : std::string("-")) + " " + code);
        {
            const std::lock_guard lock(lock_);
            korv::jobs::ScanOutcome outcome;
            outcome.kind = korv::jobs::ScanOutcome::Kind::Refused;
            outcome.code = code;
            outcome.refusal = korv::jobs::ScanRefusal::NoSlotWaits;
            view_.lastScan = outcome;
        }
        tell();
    }
    void pick(std::size_t slot) override { say("pick " + std::to_string(slot)); }

    // One command; false for one it does not know.
    bool run(const std::string& command)
    {
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        const auto rest = [&words] {
            std::string text;
            std::getline(words >> std::ws, text);
            return text;
        };
        if (verb == "changed") {
            tell();
            return true;
        }
        if (verb == "report") {
            say("views " + std::to_string(views_.load()));
            return true;
        }
        if (verb == "burst") {
            int count = 0;
            words >> count;
            for (int i = 0; i < count; ++i) {
                {
                    const std::lock_guard lock(lock_);
                    view_.tiles.at(0).state = TileState::Writing;
                    view_.tiles.at(0).percent = i % 101;
                }
                tell();
                Sleep(1);
            }
            say("burst done");
            return true;
        }
        const std::lock_guard lock(lock_);
        if (verb == "station") {
            view_.name = rest();
        } else if (verb == "image") {
            words >> view_.imageFile >> view_.imageVersion >> view_.imageSha256;
        } else if (verb == "problem") {
            std::string kind;
            words >> kind;
            view_.problem = {};
            if (kind == "share-away") {
                view_.sharedFolder = rest();
                view_.problem.shareAway
                    = korv::records::RecordFailure{view_.sharedFolder, 28, "No space left on device"};
            } else if (!kind.empty()) {
                return false;
            }
        } else if (verb == "counts") {
            readCounts(words, view_.counts);
        } else if (verb == "busy") {
            busy_.clear();
            std::string names = rest();
            std::istringstream list(names);
            for (std::string name; std::getline(list, name, '|');)
                busy_.push_back(name);
        } else if (verb == "tile" || verb == "tile-text" || verb == "tile-counts" || verb == "tile-failure"
                   || verb == "tile-label") {
            std::size_t index = 0;
            words >> index;
            if (index >= view_.tiles.size())
                return false;
            Tile& tile = view_.tiles[index];
            if (verb == "tile-label") {
                if (!labelled(words, tile.label))
                    return false;
            } else if (verb == "tile-counts") {
                readCounts(words, tile.counts);
            } else if (verb == "tile-failure") {
                std::string kind;
                words >> kind;
                if (kind != "silent")
                    return false;
                korv::jobs::Summary failure;
                failure.outcome = korv::jobs::Outcome::TransferFailed;
                failure.transferFailure.silent = true;
                tile.failure = failure;
            } else if (verb == "tile") {
                std::string state;
                words >> state;
                if (!stateNamed(state, tile.state))
                    return false;
                words >> tile.percent;
            } else {
                std::string field;
                words >> field;
                if (field == "name") {
                    tile.name = rest();
                } else if (field == "port") {
                    tile.port = rest();
                } else if (field == "device") {
                    korv::jobs::Identity device;
                    words >> device.name >> device.version;
                    device.reply = "KORVANTEMIS " + device.name + " " + device.version;
                    tile.device = device;
                } else if (field == "ended") {
                    int hour = 0;
                    char colon = 0;
                    int minute = 0;
                    words >> hour >> colon >> minute;
                    tile.endedAt = todayAt(hour, minute);
                } else {
                    return false;
                }
            }
        } else {
            return false;
        }
        return true;
    }

private:
    // A moment of today at that local hour and minute.
    static std::chrono::system_clock::time_point todayAt(int hour, int minute)
    {
        std::time_t now = std::time(nullptr);
        std::tm local = *std::localtime(&now);
        local.tm_hour = hour;
        local.tm_min = minute;
        return std::chrono::system_clock::from_time_t(std::mktime(&local));
    }
    static void readCounts(std::istringstream& words, korv::station::SlotCounts& counts)
    {
        words >> counts.sinceStart.updated >> counts.sinceStart.failed >> counts.today.updated >> counts.today.failed;
    }
    static bool stateNamed(const std::string& name, TileState& state)
    {
        static const std::pair<const char*, TileState> kStates[] = {
            {"waiting", TileState::Waiting},     {"identifying", TileState::Identifying},
            {"labelling", TileState::Labelling}, {"writing", TileState::Writing},
            {"updated", TileState::Updated},     {"failed", TileState::Failed},
            {"stopped", TileState::Stopped},
        };
        for (const auto& [word, value] : kStates) {
            if (name == word) {
                state = value;
                return true;
            }
        }
        return false;
    }
    static bool labelled(std::istringstream& words, korv::line::TileLabel& label)
    {
        using State = korv::line::TileLabel::State;
        static const std::pair<const char*, State> kLabels[] = {
            {"wanted", State::Wanted},   {"taken", State::Taken},     {"repeated", State::Repeated},
            {"refused", State::Refused}, {"dropped", State::Dropped},
        };
        std::string state;
        words >> state;
        label = {};
        label.queue = 1;
        std::getline(words >> std::ws, label.code);
        for (const auto& [word, value] : kLabels) {
            if (state == word)
                label.state = value;
        }
        if (label.state == State::Repeated)
            label.earlier = korv::records::EarlierUpdate{"2026-12-01T09:03:05+03:00", "Линия 2", "Стенд 5"};
        if (label.state == State::Refused)
            label.refusal = korv::jobs::ScanRefusal::NoMatch;
        return label.state != State::None;
    }
    void tell()
    {
        std::function<void()> changed;
        {
            const std::lock_guard lock(lock_);
            changed = changed_;
        }
        if (changed)
            changed();
    }

    mutable std::mutex lock_;
    mutable std::atomic<int> views_{0};
    StationView view_;
    std::vector<std::string> busy_;
    std::function<void()> changed_;
};

}  // namespace

int main(int argc, char** argv)
{
    // As the program does: the user's language.
    korv::lang::useLanguage(korv::lang::userLanguage());
    int tiles = 4;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--tiles")
            tiles = std::stoi(argv[i + 1]);
    }
    ScriptedEngine engine(tiles);
    // The commands come while the window runs; the reader is left behind
    // at exit, waiting on its input.
    std::thread([&engine] {
        for (std::string command; std::getline(std::cin, command);) {
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            if (!command.empty() && !engine.run(command))
                say("unknown " + command);
        }
    }).detach();
    korv::line::LineWindow window(engine, [](korv::line::ResultSound sound) {
        say(sound == korv::line::ResultSound::Passed ? "sound pass" : "sound fail");
    });
    say("closed " + std::to_string(window.run()));
    std::fflush(stdout);
    // Not through the C++ runtime's exit: the reader still waits on its input.
    ExitProcess(0);
}
