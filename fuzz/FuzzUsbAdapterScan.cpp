// The USB adapters found in a copied /sys and /proc of odd contents: bus
// entries that are links, dangling links, directories or files; ids, class
// numbers, strings and bus numbers of any text; driver links of any name;
// ttys where usb-serial drivers and cdc_acm put them, or elsewhere; processes
// holding any files. Every device with a known chip's ids is reported and no
// entry that is not a device; each report keeps to the rules of its fields;
// the holders of a device are exactly the processes whose open files name it.

#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Require.h"
#include "Scratch.h"
#include "ports/UsbAdapter.h"

namespace fs = std::filesystem;
using korv::AdapterProblem;
using korv::fuzz::require;

namespace {

// One scratch directory per process, made on first use; each run rebuilds its root inside it.
const fs::path& scratch()
{
    static const korv::fuzz::Scratch made("korv-fuzz-usb");
    return made.path();
}

// One of the usual texts, or now and then one of any bytes.
std::string pick(FuzzedDataProvider& input, std::initializer_list<const char*> usual)
{
    // The range includes usual.size(), so with seven usual texts, one choice in eight gives random
    // bytes.
    const std::size_t choice = input.ConsumeIntegralInRange<std::size_t>(0, usual.size());
    if (choice < usual.size())
        return *(usual.begin() + choice);
    return input.ConsumeRandomLengthString(12);
}

// A file name: no "/" and no zero byte, not "." or "..", not empty.
std::string entryName(FuzzedDataProvider& input, std::initializer_list<const char*> usual)
{
    std::string name;
    for (char c : pick(input, usual))
        if (c != '/' && c != '\0')
            name.push_back(c);
    // Dropping '/' and zero bytes can leave nothing or a dot name, and "x" replaces those; the
    // result is cut to 100 bytes.
    if (name.empty() || name == "." || name == "..")
        name = "x";
    return name.substr(0, 100);
}

void write(const fs::path& file, const std::string& content)
{
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the scan reads it; a failed write is not reported.
    std::ofstream(file, std::ios::binary) << content;
}

// An id file's text, and the id it stands for when it is one.
struct IdText {
    std::string text;
    // True when the text is the id followed by nothing, a newline, or a space and a newline.
    bool readable;
};

IdText idText(FuzzedDataProvider& input, std::initializer_list<const char*> ids)
{
    // Picks one of the given ids; the next byte decides how it is written.
    const std::string id = *(ids.begin() + input.ConsumeIntegralInRange<std::size_t>(0, ids.size() - 1));
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return {id + "\n", true};
    case 1:
        return {id, true};
    case 2:
        // A space before the newline; the trimming below cuts at it, so the id still counts as
        // readable.
        return {id + " \n", true};
    default:
        return {input.ConsumeRandomLengthString(8), false};
    }
}

// A device the input made, and what is known of it for the rules.
struct Device {
    std::string name;
    bool readable = false;  // a directory whose ids can be read
    std::string usbId;      // as the ids read, when readable
    std::string usbfsNode;  // "/dev/bus/usb/001/005", when known
};

// In the kernel's naming, a colon marks an interface entry and a "usb" prefix marks the bus's root
// hubs; neither counts as a device.
bool isDeviceName(const std::string& name)
{
    return name.find(':') == std::string::npos && !name.starts_with("usb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const fs::path root = scratch() / "root";
    std::error_code ec;
    // Clears the last run's tree; ec absorbs the error when there is no tree yet.
    fs::remove_all(root, ec);
    const fs::path bus = root / "sys/bus/usb/devices";
    const fs::path devices = root / "sys/devices/usb1";
    fs::create_directories(bus);
    fs::create_directories(devices);
    fs::create_directories(root / "proc");

    std::map<std::string, Device> made;
    const int deviceCount = input.ConsumeIntegralInRange(0, 5);
    for (int d = 0; d < deviceCount; ++d) {
        const std::string name = entryName(input, {"1-1", "1-2", "1-1.3", "1-10", "2-1", "usb2", "1-0"});
        // entryName may repeat a name, and an interface link from an earlier device may already
        // hold it on the bus; symlink_status also sees dangling links.
        if (made.contains(name) || fs::exists(fs::symlink_status(bus / name, ec)))
            continue;
        const fs::path dir = devices / name;
        Device device{name, false, {}, {}};
        switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            // A dangling link, because the gone- target is never made.
            fs::create_symlink("../../../devices/usb1/gone-" + name, bus / name, ec);
            break;
        case 1:
            // A plain file where a link to a device belongs.
            write(bus / name, "x");
            break;
        default: {
            // Four of the six choices make a real device directory that is linked from the bus.
            fs::create_directories(dir, ec);
            fs::create_symlink("../../../devices/usb1/" + name, bus / name, ec);
            const IdText vendor = idText(input, {"0403", "1a86", "10c4", "067b", "2341", "1d6b"});
            const IdText product = idText(input, {"6001", "6010", "7523", "ea60", "2303", "0043"});
            write(dir / "idVendor", vendor.text);
            write(dir / "idProduct", product.text);
            // Both ids must be readable for the device to count as one whose ids can be read.
            device.readable = vendor.readable && product.readable;
            const auto trimmed = [](const std::string& text) { return text.substr(0, text.find_first_of(" \n")); };
            // Built even from unreadable texts; parseUsbId decides later whether the result is an
            // id.
            device.usbId = trimmed(vendor.text) + ":" + trimmed(product.text);
            for (const char* file : {"manufacturer", "product", "serial"})
                if (input.ConsumeBool())
                    write(dir / file, pick(input, {"FTDI\n", ""}));
            // The usbfs node, known when the bus and device numbers are written as the kernel writes them.
            const int bus = input.ConsumeIntegralInRange(0, 3);
            const int number = input.ConsumeIntegralInRange(1, 127);
            write(dir / "busnum", bus > 0 ? std::to_string(bus) + "\n" : input.ConsumeRandomLengthString(4));
            write(dir / "devnum", std::to_string(number) + "\n");
            if (bus > 0) {
                const auto threeDigits = [](int n) {
                    return std::string(n < 10 ? "00" : n < 100 ? "0" : "") + std::to_string(n);
                };
                // Zero-padded to three digits: bus 3 and device 45 give "/dev/bus/usb/003/045".
                device.usbfsNode = "/dev/bus/usb/" + threeDigits(bus) + "/" + threeDigits(number);
            }
            break;
        }
        }
        // Linked, dangling and file entries are all recorded, so any report about them is checked
        // against made.
        made.emplace(name, device);

        // Interfaces are made under devices/usb1/<name> whatever the entry kind, and this creates
        // that directory when the device case did not.
        const int interfaceCount = input.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < interfaceCount; ++i) {
            const std::string interface = name + ":1." + std::to_string(i);
            const fs::path at = dir / interface;
            fs::create_directories(at, ec);
            // Only some interfaces get a bus link, so the scan can meet interfaces that are not on
            // the bus.
            if (input.ConsumeBool())
                fs::create_symlink(fs::path("../../../devices/usb1") / name / interface, bus / interface, ec);
            write(at / "bInterfaceClass", pick(input, {"02\n", "ff\n", "0a\n", "09\n"}));
            write(at / "bInterfaceSubClass", pick(input, {"02\n", "00\n", "ff\n"}));
            if (input.ConsumeBool()) {
                const std::string driver
                    = entryName(input, {"ch341", "cdc_acm", "usbfs", "ftdi_sio", "cp210x", "usbhid"});
                // No drivers directory is made, so the link dangles and carries only its name.
                fs::create_symlink("../../../../bus/usb/drivers/" + driver, at / "driver", ec);
            }
            // Either a tty directory straight under the interface, one under a tty subdirectory, a
            // file with a tty name, or no tty at all.
            switch (input.ConsumeIntegralInRange(0, 3)) {
            case 0:
                fs::create_directories(at / entryName(input, {"ttyUSB0", "ttyUSB1", "tty", "ttyX"}), ec);
                break;
            case 1:
                fs::create_directories(at / "tty" / entryName(input, {"ttyACM0", "ttyACM1"}), ec);
                break;
            case 2:
                write(at / entryName(input, {"ttyUSB2", "tty"}), "x");
                break;
            default:
                break;
            }
        }
    }

    // Processes: their pids, and which of them name which file.
    std::map<std::string, std::set<int>> holdersOf;
    // The known usbfs nodes, so that open files can name a made device's own node.
    std::vector<std::string> nodes;
    for (const auto& [name, device] : made)
        if (!device.usbfsNode.empty())
            nodes.push_back(device.usbfsNode);
    const int processCount = input.ConsumeIntegralInRange(0, 4);
    for (int p = 0; p < processCount; ++p) {
        const std::string pid = entryName(input, {"100", "200", "3", "self", "0", "007"});
        const fs::path dir = root / "proc" / pid;
        // A repeated name would mix two processes' files, so it is skipped.
        if (fs::exists(dir, ec))
            continue;
        fs::create_directories(dir, ec);
        if (input.ConsumeBool())
            write(dir / "comm", input.ConsumeRandomLengthString(20));
        if (input.ConsumeBool()) {
            // With fd as a plain file, the process holds no files.
            write(dir / "fd", "");
            continue;
        }
        fs::create_directories(dir / "fd", ec);
        // Only names made of digits, fewer than nine of them and without a leading zero, count as
        // pids, so "007", "0" and "self" are never holders in the model. The length limit keeps
        // stoi in range, and entryName never returns an empty name, so pid[0] exists.
        const bool isPid = pid.find_first_not_of("0123456789") == std::string::npos && pid.size() < 9 && pid[0] != '0';
        const int fdCount = input.ConsumeIntegralInRange(0, 3);
        for (int fd = 0; fd < fdCount; ++fd) {
            // Now and then a device's own usbfs node.
            std::string target = pick(
                input, {"/dev/bus/usb/001/005", "/dev/bus/usb/001/", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/null"});
            if (!nodes.empty() && input.ConsumeBool())
                target = nodes[input.ConsumeIntegralInRange<std::size_t>(0, nodes.size() - 1)];
            // A link target can be neither empty nor contain a zero byte.
            if (target.empty() || target.find('\0') != std::string::npos)
                continue;
            fs::create_symlink(target, dir / "fd" / std::to_string(fd), ec);
            // Recorded only when the link was made, so the model holds just what is on disk.
            if (isPid && !ec)
                holdersOf[target].insert(std::stoi(pid));
        }
    }

    const korv::SystemRoot system(root.string());
    const std::vector<korv::UsbAdapter> adapters = korv::findUsbAdapters(system);
    std::set<std::string> listed;
    for (const korv::UsbAdapter& adapter : adapters) {
        require(listed.insert(adapter.location).second, "each device is reported once");
        require(made.contains(adapter.location) && isDeviceName(adapter.location),
                "only devices on the bus are reported, by their names there");
        const std::optional<korv::UsbId> id = korv::parseUsbId(adapter.usbId);
        require(adapter.usbId.empty() || id, "an adapter's ids are vendor:product or empty");
        require(adapter.chip.has_value(), "an adapter's chip is known by its ids or its class");
        // The table's entry decides the chip when the ids are in it; otherwise cdcAcmAdapter is
        // asked with the parsed id, or with a default UsbId when the ids do not parse.
        require(id && korv::knownAdapter(*id) ? adapter.chip == korv::knownAdapter(*id)
                                              : adapter.chip == korv::cdcAcmAdapter(id.value_or(korv::UsbId{})),
                "the table's chip when it has the ids, else the class's");
        // A name directly under /dev/, such as "/dev/ttyUSB0": longer than "/dev/" and with no
        // further slash.
        for (const std::string& port : adapter.ports)
            require(port.size() > 5 && port.starts_with("/dev/") && port.find('/', 5) == std::string::npos,
                    "ports are tty device names as the machine names them");
        require(adapter.driver.empty() == (adapter.problem == AdapterProblem::NoDriver),
                "an adapter without a driver has the problem of none, and only that one");
        require((adapter.driver == "usbfs") == (adapter.problem == AdapterProblem::HeldThroughUsbfs),
                "an adapter held through usbfs has its driver, and only that one");
        require(adapter.problem == AdapterProblem::None || adapter.problem == AdapterProblem::NoDriver
                    || adapter.problem == AdapterProblem::HeldThroughUsbfs
                    || adapter.problem == AdapterProblem::OtherDriver,
                "only problems Linux has");
        require(adapter.holders.empty() || adapter.problem == AdapterProblem::HeldThroughUsbfs,
                "only an adapter held through usbfs has holders");
        const std::string& node = made.at(adapter.location).usbfsNode;
        // When the device's bus number was random, no node is known and the holder set is not
        // compared.
        if (adapter.problem == AdapterProblem::HeldThroughUsbfs && !node.empty()) {
            std::set<int> pids;
            for (const korv::PortHolder& holder : adapter.holders)
                pids.insert(holder.pid);
            require(pids == holdersOf[node], "an adapter held through usbfs is held by those with its node open");
        }
        for (std::size_t i = 0; i < adapter.holders.size(); ++i) {
            // Strictly ascending pids, which also rules out any pid appearing twice.
            require(i == 0 || adapter.holders[i - 1].pid < adapter.holders[i].pid, "holders in ascending pid, once");
            bool holdsANode = false;
            // The holder must have some usbfs path among the model's open files.
            for (const auto& [file, pids] : holdersOf)
                holdsANode |= file.starts_with("/dev/bus/usb/") && pids.contains(adapter.holders[i].pid);
            require(holdsANode, "a holder has a usbfs node open");
        }
    }
    for (const auto& [name, device] : made) {
        const std::optional<korv::UsbId> id = korv::parseUsbId(device.usbId);
        // Completeness: a device that is readable, named as a device and listed in the known table
        // must be reported.
        if (device.readable && isDeviceName(name) && id && korv::knownAdapter(*id))
            require(listed.contains(name), "a device whose known ids can be read is reported");
    }

    // Holders are also asked for by path, including two tty paths that no device here owns;
    // holdersOf[file] is empty when no process names the file.
    for (const std::string file : {"/dev/bus/usb/001/005", "/dev/ttyACM0", "/dev/ttyUSB0"}) {
        std::set<int> found;
        for (const korv::PortHolder& holder : korv::findPortHolders(file, system))
            require(found.insert(holder.pid).second, "each holder once");
        require(found == holdersOf[file], "the holders are the processes whose open files name the device");
    }
    return 0;
}
