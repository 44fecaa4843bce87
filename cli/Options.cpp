#include "cli/Options.h"

#include <charconv>
#include <cmath>

#include "cli/SystemHelp.h"
#include "serial/PortName.h"
#include "update/Protocol.h"

namespace korv::cli {
namespace {

constexpr double kLongestTimeoutSeconds = 3600;

ParsedOptions failure(std::string why)
{
    return {std::nullopt, std::move(why)};
}

// Seconds, as a plain decimal number greater than zero.
std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text)
{
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0
        || seconds > kLongestTimeoutSeconds)
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

}  // namespace

// clang-format off: laid out as the help page reads
std::string usageText()
{
    return std::string("usage: korvantemis-flash [OPTIONS] PORT...\n"
                       "       korvantemis-flash [OPTIONS] --device PATH [--device PATH]...\n"
                       "       korvantemis-flash [OPTIONS] --watch [PORT...]\n"
                       "       korvantemis-flash --list [--json]\n"
                       "\n"
                       "Writes a firmware image (")
        + std::to_string(protocol::kImageBytes)
        + std::string(" bytes; the one this program carries unless\n"
                      "--image names another) into Korvantemis devices through their bootloader,\n"
                      "over serial ports at ")
        + protocol::rateText() + ", " + std::string(protocol::kFrame) + std::string(": identifies each device, writes ")
        + std::to_string(protocol::kBlocks)
        + "\n"
          "blocks of "
        + std::to_string(protocol::kBlockBytes)
        + std::string(" bytes, each checked by the device's CRC-16/MODBUS, then tells\n"
                      "the device to start the new firmware. Several ports are updated at once.\n"
                      "\n"
                      "  PORT              a port name, COM1 to COM255, as --list shows them")
        + kPortEntryEnd + std::string("  --device PATH     the serial device at PATH, such as ") + kDevicePathExample
        + "\n"
        + std::string("  --watch           wait for ports to appear and update each new device, until\n"
                      "                    Ctrl-C; with PORTs, only those ports. Ports there at the\n"
                      "                    start are updated only when named. A port that goes away\n"
                      "                    and comes back is a new device\n"
                      "  --image FILE      write FILE instead of the built-in image; it must be\n"
                      "                    exactly ")
        + std::to_string(protocol::kImageBytes)
        + std::string(" bytes\n"
                      "  --log FILE        also append each port's result line to FILE\n"
                      "  --trace FILE      append a trace of the wire to FILE, for finding out why an\n"
                      "                    update failed: every byte written and read with its time\n"
                      "                    (hex and text), the line settings as the port took them,\n"
                      "                    and the cause of each failure; with several ports or\n"
                      "                    --watch one file, each line naming its port. About 1 MB\n"
                      "                    an update\n"
                      "  --list            list the serial ports, what they are and whether they are\n"
                      "                    free, and the USB serial adapters that give no port, each\n"
                      "                    with why and what to do; with --json one JSON line per\n"
                      "                    port and per adapter\n")
        + kSystemOptionsHelp
        + std::string("  --identify        only identify the devices; write nothing\n"
                      "  --timeout SECONDS how long to wait for a device to identify (default 3)\n"
                      "  --json            print one JSON line per port on standard output as each\n"
                      "                    finishes, and with several ports or --watch a summary line\n"
                      "                    last; messages and progress go to standard error\n"
                      "  --help            show this text\n"
                      "  --version         show the program's version\n"
                      "\n"
                      "Exit status (with several ports: 0 when every port was updated, else the\n"
                      "highest of the ports' statuses):\n"
                      "  0    updated (with --identify: identified)\n"
                      "  1    transfer failed: the device rejected a block or stopped answering, or\n"
                      "       the port went away (an adapter unplugged, a connection lost); or every\n"
                      "       block went through but the start command may not have reached the\n"
                      "       device: restart it\n"
                      "  2    usage error, or an --image file that cannot be used\n"
                      "  3    the port could not be opened\n"
                      "  4    the device did not identify\n"
                      "  5    the device declared the update finished before the last block; it was\n"
                      "       not told to start the incomplete image\n"
                      "  6    standard output or the log file could not be written (the updates\n"
                      "       themselves succeeded)\n"
                      "  130  interrupted (Ctrl-C); the ports are closed and the devices not started\n"
                      "\n")
        + kPortNamesHelp;
}
// clang-format on

namespace {

// Port names are one port whatever their letter case; paths are compared as given.
bool sameChoice(const PortChoice& a, const PortChoice& b)
{
    if (!a.port.empty() && !b.port.empty())
        return exactPortNumber(a.port) == exactPortNumber(b.port);
    return !a.device.empty() && a.device == b.device;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string_view>& args)
{
    Options options;
    bool identify = false;
    bool list = false;
    bool timeoutGiven = false;
    const auto addPort = [&](PortChoice choice) -> std::optional<std::string> {
        for (const PortChoice& known : options.ports) {
            if (sameChoice(known, choice))
                return (choice.port.empty() ? choice.device : choice.port) + " is named twice";
        }
        options.ports.push_back(std::move(choice));
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> attached;  // the value in "--option=value"
        if (arg.starts_with("--")) {
            if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
                attached = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        const auto value = [&]() -> std::optional<std::string_view> {
            if (attached)
                return attached;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        const bool takesValue = arg == "--device" || arg == "--timeout" || arg == "--image" || arg == "--log"
            || arg == "--trace" || arg == "--sysroot";
        if (attached && !takesValue)
            return failure(std::string(arg) + " takes no value");

        if (arg == "--help" || arg == "-h") {
            options.action = Options::Action::Help;
            return {options, {}};
        } else if (arg == "--version") {
            options.action = Options::Action::Version;
            return {options, {}};
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--identify") {
            identify = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (arg == "--image" || arg == "--log" || arg == "--trace") {
            const auto file = value();
            if (!file || file->empty())
                return failure(std::string(arg) + " needs a file name");
            std::string& target = arg == "--image" ? options.image : arg == "--log" ? options.log : options.trace;
            if (!target.empty())
                return failure(std::string(arg) + " is given twice");
            target = std::string(*file);
        } else if (arg == "--sysroot") {
            if (!kSysrootSupported)
                return failure("--sysroot is for Linux only: it reads a copy of a machine's /sys, /proc and /dev");
            const auto dir = value();
            if (!dir || dir->empty())
                return failure("--sysroot needs a directory");
            if (!options.sysroot.empty())
                return failure("--sysroot is given twice");
            options.sysroot = std::string(*dir);
        } else if (arg == "--device") {
            const auto path = value();
            if (!path || path->empty())
                return failure("--device needs a device path");
            if (const auto twice = addPort({{}, std::string(*path)}))
                return failure(*twice);
        } else if (arg == "--timeout") {
            const auto text = value();
            const auto timeout = text ? parseSeconds(*text) : std::nullopt;
            if (!timeout)
                return failure("--timeout needs a number of seconds greater than 0, at most 3600");
            options.identifyTimeout = *timeout;
            timeoutGiven = true;
        } else if (arg.starts_with("-") && arg != "-") {
            return failure("unknown option " + std::string(arg));
        } else {
            PortChoice choice;
            if (arg.starts_with("/"))
                choice.device = std::string(arg);
            else if (exactPortNumber(arg) != 0)
                choice.port = std::string(arg);
            else
                return failure("not a port name: " + std::string(arg)
                               + " (COM1 to COM255; --list shows the ports, --device takes a path)");
            if (const auto twice = addPort(std::move(choice)))
                return failure(*twice);
        }
    }
    if (list) {
        if (identify || timeoutGiven || options.watch || !options.image.empty() || !options.log.empty()
            || !options.trace.empty() || !options.ports.empty())
            return failure("--list takes no port and no other option than --json"
                           + std::string(kSysrootSupported ? " and --sysroot" : ""));
        options.action = Options::Action::List;
        return {options, {}};
    }
    if (!options.sysroot.empty())
        return failure("--sysroot goes with --list only");
    if (options.watch) {
        for (const PortChoice& choice : options.ports) {
            if (choice.port.empty())
                return failure("--watch takes port names, COM1 to COM255, not device paths");
        }
    } else if (options.ports.empty()) {
        return failure("no port given (--list shows the ports; --watch waits for them)");
    }
    options.action = identify ? Options::Action::Identify : Options::Action::Flash;
    return {options, {}};
}

}  // namespace korv::cli
