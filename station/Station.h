#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::station {

// Where a slot's adapter is found: the USB socket it is plugged into, so
// that the slot keeps its name whatever COM number or ttyUSB the system
// gives the adapter; or, for an adapter that is not USB, a port name or a
// device path.
struct SlotPlace {
    enum class Kind { Socket, Port, Device };
    Kind kind = Kind::Socket;
    // "pci-0000:00:14.0-usb-0:1.2:1.0-port0" (Linux, udev's by-path name),
    // "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)" (Windows' location
    // path), "COM5", "/dev/ttyS0".
    std::string value;

    friend bool operator==(const SlotPlace&, const SlotPlace&) = default;
};

// A named place on the line: a jig with its adapter.
struct Slot {
    std::string name;  // UTF-8, as the file writes it: "Стенд 1"
    SlotPlace place;
    int line = 0;  // where the file names it
};

// What a station file says.
struct Station {
    std::string name;  // UTF-8
    std::vector<Slot> slots;
    // The image to write, its path taken against the file's folder; empty
    // for the program's built-in image.
    std::string image;
    int imageLine = 0;
    // The device kinds accepted: the model names (the identity reply's
    // second word) as the file writes them; empty accepts every model.
    std::vector<std::string> models;
    std::string records;  // the folder the records go to; the file's folder unless named
    std::string shared;   // a folder the records are copied to as well, or empty
};

// A mistake in a station file, worded for the user in the user's language.
struct StationProblem {
    int line = 0;  // 0: the file as a whole
    std::string text;
};

struct ParsedStation {
    std::optional<Station> station;  // empty when there are problems
    std::vector<StationProblem> problems;
};

// Reads a station file's text (UTF-8, with or without a byte order mark).
// folder is the file's folder, against which relative paths are taken.
// Every mistake is reported, not only the first. With allowNoSlots (the
// learning mode, which fills a new file), a file without slots is no mistake.
ParsedStation parseStation(std::string_view text, const std::string& folder, bool allowNoSlots = false);

// Reads the file at path (UTF-8) and parses it; also refuses an image that
// cannot be read. A file that cannot be read is one problem at line 0.
ParsedStation readStationFile(const std::string& path, bool allowNoSlots = false);

// The text that a new station file starts with: its comments and the
// station's name.
std::string newStationText(const std::string& stationName);
// The text added to a station file for one more slot.
std::string slotText(const Slot& slot);

}  // namespace korv::station
