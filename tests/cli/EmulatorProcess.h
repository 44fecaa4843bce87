#pragma once

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/Pty.h"

namespace korv::test {

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The emulator program on a port map, with its report in a file of its own.
// The port map is the emulator's own temporary directory, or portMapName
// made inside it, or a directory given, which several emulators can share,
// each as its own COM<port>.
class EmulatorProcess {
public:
    static constexpr std::chrono::seconds kStartLimit{20};

    struct Place {
        std::string portMapName;    // inside the emulator's own directory
        std::string sharedPortMap;  // a directory given, instead
        int port = 1;
    };

    explicit EmulatorProcess(std::vector<std::string> options, const Place& place)
        : report_(dir_.path() + "/report.json"),
          portMapGiven_(!place.sharedPortMap.empty()    ? place.sharedPortMap
                            : place.portMapName.empty() ? dir_.path()
                                                        : dir_.path() + "/" + place.portMapName),
          process_(KORV_DEVSIM_PROGRAM, withReport(std::move(options), place.port))
    {
        for (int i = 0; i < 3; ++i) {
            const auto line = process_.readLine(kStartLimit);
            if (!line)
                break;
            if (line->starts_with("port-map "))
                portMap_ = line->substr(9);
        }
    }
    explicit EmulatorProcess(std::vector<std::string> options, const std::string& portMapName = {})
        : EmulatorProcess(std::move(options), Place{portMapName, {}, 1})
    {
    }
    ~EmulatorProcess() { stop(); }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    bool ready() const { return !portMap_.empty(); }
    const std::string& portMap() const { return portMap_; }
    // Ends the emulator, which takes its port off the port map; returns its last report.
    std::string stop()
    {
        process_.signal(SIGTERM);
        process_.wait(kStartLimit);
        return readWholeFile(report_);
    }
    std::string report() const { return readWholeFile(report_); }
    const Process& process() const { return process_; }

private:
    std::vector<std::string> withReport(std::vector<std::string> options, int port) const
    {
        options.insert(options.end(),
                       {"--port-map", portMapGiven_, "--port", std::to_string(port), "--report", report_});
        return options;
    }

    TempDir dir_;
    std::string report_;
    std::string portMapGiven_;
    Process process_;
    std::string portMap_;
};

}  // namespace korv::test
