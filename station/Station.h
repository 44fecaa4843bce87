#pragma once

// A station file: plain UTF-8 text, with or without a byte order mark, its
// lines ending in LF or CR LF. A line whose first character after blanks is
// '#' or ';' is a comment, and only such a line: a '#' after a value belongs
// to the value, since paths and names may hold one. Blank lines are ignored.
// Settings are "key = value", blanks around both trimmed; keys are ASCII in
// any letter case. The keys before the first section are the station's:
//
//     # Станция прошивки: линия 2
//     station = Линия 2, пост 1
//     # optional: a file of exactly 130048 bytes; without it the built-in image
//     image = batch-7.bin
//     # optional: the models accepted, separated by commas; without it any model
//     models = KV-12, KV-14
//     # optional: the folder the records go to; the file's folder by default
//     records = D:\Записи
//     # optional: a folder the records are copied to as well
//     shared = \\server\line\records
//     # optional: each device's label scanned before it is written
//     labels = required
//     label_pattern = KV[0-9]{8}
//     # optional: an operator signs in; signed out after 30 idle minutes
//     operator = required
//     operator_timeout = 30
//     badge_prefix = OP-
//     # optional: the work order, fixed here or scanned with its prefix
//     work_order = WO-2026-117
//     work_order_prefix = WO-
//     # optional: the only image this station writes, by its SHA-256
//     image_sha256 = 3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b
//     # the station's own id, which its records carry
//     station_id = 0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09
//
//     [Стенд 1]
//     socket = pci-0000:00:14.0-usb-0:1.1:1.0-port0
//
//     [Стенд 2]
//     port = COM5
//
//     [Стенд 3]
//     device = /dev/ttyS0
//
// "labels" and "operator" are required, optional or off (any letter case;
// off when not given). "label_pattern" is an ECMAScript regular expression
// that the whole label must match; "operator_timeout" whole minutes, 1 to
// 1440; "image_sha256" 64 hexadecimal digits in either case; "station_id" a
// UUID (8-4-4-4-12 hexadecimal digits, either case). Any other value is a
// mistake at its line. "station_id" may also stand after the slots, where a
// station appends it to a file that lacks one (jobs/StationStart).
//
// "station" is required. A section "[name]" opens a slot (the name trimmed,
// not empty, without ']', line breaks or control characters); each slot has
// exactly one place: "socket" (the USB socket its adapter is plugged into,
// compared exactly), "port" (COM1 to COM255, compared in any letter case) or
// "device" (a device path, compared as written). No two slots share a name
// or a place. Paths (image, records, shared, device) are absolute ("/...",
// "C:\...", "\\server\share") or taken against the file's folder.
//
// Every mistake is reported with its line: text that is not UTF-8, an
// unknown key, a line that is none of the above, a key twice, an empty
// value, a key in the wrong part of the file, a slot without a place or with
// two. A file holding a zero byte, a line longer than kMaxLineBytes, a file
// larger than kMaxFileBytes or more than kMaxSlots slots is refused with a
// reason; at most kMaxProblems are listed, then how many more there are.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "station/ScanCode.h"

namespace korv::station {

inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kMaxSlots = 64;
inline constexpr std::size_t kMaxProblems = 20;

// Where a slot's adapter is found: the USB socket it is plugged into, so
// that the slot keeps its name whatever COM number or ttyUSB the system
// gives the adapter; or, for an adapter that is not USB, a port or a device
// path. Read once from the file, and carried as it is to where the port is
// opened.
//
// A socket: "pci-0000:00:14.0-usb-0:1.2:1.0-port0" (Linux, udev's by-path
// name), "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)" (Windows' location
// path), compared exactly.
struct SocketPlace {
    std::string name;
    friend bool operator==(const SocketPlace&, const SocketPlace&) = default;
};
// A port by its number: COM<number>, 1 to 255.
struct PortPlace {
    int number = 0;
    friend bool operator==(const PortPlace&, const PortPlace&) = default;
};
// A device path ("/dev/ttyS0"), compared as written.
struct DevicePlace {
    std::string path;
    friend bool operator==(const DevicePlace&, const DevicePlace&) = default;
};
using SlotPlace = std::variant<SocketPlace, PortPlace, DevicePlace>;

// The key a station file gives a place by: "socket", "port" or "device".
const char* placeKey(const SlotPlace& place);
// A place's value as a station file writes it: the socket's name, "COM5",
// the device's path.
std::string placeValue(const SlotPlace& place);

// A named place on the line: a jig with its adapter.
struct Slot {
    std::string name;  // UTF-8, as the file writes it: "Стенд 1"
    SlotPlace place;
    int line = 0;  // where the file names it
};

// Whether each device's label is scanned before it is written.
enum class LabelRule { Off, Optional, Required };
// Whether an operator signs in before the slots take devices.
enum class SignIn { Off, Optional, Required };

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

    LabelRule labels = LabelRule::Off;
    std::optional<LabelPattern> labelPattern;  // none: any code is a label
    int labelPatternLine = 0;
    SignIn operatorRule = SignIn::Off;
    // Whole minutes in the file; 0: an operator is never signed out for idleness.
    std::chrono::milliseconds operatorTimeout{0};
    std::string badgePrefix;      // a scanned code that begins with it is an operator's badge
    std::string workOrder;        // the work order the file fixes, or empty
    std::string workOrderPrefix;  // a scanned code that begins with it is the (whole) work order
    std::string imageSha256;      // the only image's SHA-256, 64 lower-case hex digits; empty: any image
    // The station's own UUID, in lower case, which tells apart two stations
    // of one name; empty when the file has none (one written before it).
    std::string stationId;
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

// The text that a new station file starts with: its comments, the
// station's name and its id (a new UUID; no line for an empty one, which
// the station then adds at its start); with image, that image
// ("image = ..."), and with imageSha256, the image pinned to that checksum.
// The other keys are shown commented out.
std::string newStationText(const std::string& stationName, const std::string& stationId, const std::string& image = {},
                           const std::string& imageSha256 = {});
// The lines appended to a station file that has no station_id: a blank
// line, the comment that says what it is, "station_id = ...".
std::string stationIdText(const std::string& stationId);
// Appends stationIdText(stationId) to the station file at path (UTF-8), in
// the file's own line ends (CR LF when its first line ends so), after ending
// its last line when that has no end, and has it put on the disk: 0, or the
// errno of what failed (EACCES for a file the user may only read).
int appendStationId(const std::string& path, const std::string& stationId);
// The text added to a station file for one more slot. Its name must be one
// that slotNameProblem() finds nothing wrong with.
std::string slotText(const Slot& slot);

// What is wrong with a slot's name, in the user's language; empty when it
// can stand in a station file.
std::string slotNameProblem(std::string_view name);

// "FILE, line 12: what is wrong" (or "FILE: ..." for line 0), in the user's
// language.
std::string problemText(const std::string& path, const StationProblem& problem);

}  // namespace korv::station
