#pragma once

// A production line's station for the tests of its faces: its file, an
// empty port map, a directory of socket links named as udev names a
// machine's /dev/serial/by-path, and the records' folder, all in a directory
// of its own. An adapter moved to another socket is a link removed and made
// under another name, as the system does it.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Pty.h"

namespace korv::test {

inline const std::vector<std::string> kStationSockets = {
    "pci-0000:00:14.0-usb-0:1.1:1.0-port0",
    "pci-0000:00:14.0-usb-0:1.2:1.0-port0",
    "pci-0000:00:14.0-usb-0:1.3:1.0-port0",
    "pci-0000:00:14.0-usb-0:1.4.2:1.0-port0",
};

class StationBench {
public:
    TempDir dir;
    std::string ports = dir.dir("ports");
    std::string sockets = dir.dir("by-path");
    std::string records = dir.path() + "/records";

    // "Линия 2" with a slot "Стенд N" on each of the first slotCount sockets.
    std::string stationFile(const std::string& extra = {}, int slotCount = 4) const
    {
        std::string text = "\xEF\xBB\xBF# Линия 2\nstation = Линия 2\nrecords = records\n" + extra;
        for (int i = 0; i < slotCount; ++i)
            text += "\n[Стенд " + std::to_string(i + 1) + "]\nsocket = " + kStationSockets[i] + "\n";
        return dir.file("line.station", text);
    }

    // What a program run on the station is given.
    std::vector<std::string> environment() const
    {
        return {"KORVANTEMIS_PORT_MAP=" + ports, "KORVANTEMIS_BY_PATH=" + sockets};
    }

    // An emulator (its port COM1 in a port map of its own) plugged into a socket.
    template <typename Emulator> void plug(const Emulator& adapter, int socket) const
    {
        std::filesystem::create_symlink(std::filesystem::read_symlink(adapter.portMap() + "/COM1"),
                                        sockets + "/" + kStationSockets[socket]);
    }
    void unplug(int socket) const { std::filesystem::remove(sockets + "/" + kStationSockets[socket]); }

    // The records' files of one kind in the folder.
    std::vector<std::string> recordFiles(const std::string& ending) const
    {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(records, error)) {
            if (entry.path().string().ends_with(ending))
                files.push_back(entry.path().string());
        }
        return files;
    }

    // Every line of the JSON-lines records.
    std::vector<std::string> recordLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& file : recordFiles(".jsonl")) {
            std::ifstream in(file, std::ios::binary);
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }
};

}  // namespace korv::test
