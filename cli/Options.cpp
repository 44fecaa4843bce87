/*
 * Turns the command-line arguments into Options, or into a message for the user, and builds the
 * --help text. Reader walks the arguments once. It splits "--option=value", looks each name up in
 * kSpellings, stores the values and records which options came in a GivenSet, and it stops early
 * at --help or --version. parseOptions then checks that set against the kTogether rules and picks
 * the action. Last it checks the ports for a plain run or for --watch. Every error comes back as a
 * translated message, with the options left empty.
 */
#include "cli/Options.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "console/Reasons.h"
#include "console/SystemHelp.h"
#include "lang/Translate.h"
#include "update/Protocol.h"

namespace korv::cli {
namespace {

using console::kDevicePathExample;
using console::kPortEntryEnd;
using console::kPortNamesHelp;
using console::kSysrootSupported;
using console::kSystemOptionsHelp;
using console::rateText;

using lang::fill;
using lang::tr;

// The upper bound on --timeout, one hour; the help text and the --timeout message give the same
// limit.
constexpr double kLongestTimeoutSeconds = 3600;

// A usage error: no options, only the reason.
ParsedOptions failure(std::string why)
{
    return {std::nullopt, std::move(why)};
}

// Seconds, as a plain decimal number greater than zero.
std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text)
{
    double seconds = 0;
    // from_chars accepts neither leading whitespace nor a '+' sign, so " 3" and "+3" are refused;
    // the whole text must be consumed, so "3s" is refused too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0
        || seconds > kLongestTimeoutSeconds)
        return std::nullopt;
    // Rounded up so that a tiny positive value never becomes zero: "0.0001" gives 1 ms, and "2.5"
    // gives 2500 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
}

}  // namespace

// clang-format off: laid out as the help page reads
std::string usageText()
{
    // The image size appears twice in the text, in the description and in --image's line.
    const std::string imageBytes = std::to_string(protocol::kImageBytes);
    // Each piece goes through tr on its own, the shared pieces from console included, and fill
    // puts the numbers and names into the %1-style places.
    return std::string(tr("usage: korvantemis-flash [OPTIONS] PORT...\n"
                          "       korvantemis-flash [OPTIONS] --device PATH [--device PATH]...\n"
                          "       korvantemis-flash [OPTIONS] --watch [PORT...]\n"
                          "       korvantemis-flash [OPTIONS] --station FILE\n"
                          "       korvantemis-flash --learn FILE [--image IMAGE]\n"
                          "       korvantemis-flash --list [--json]\n"
                          "\n"))
        + fill(tr("Writes a firmware image (%1 bytes; the one this program carries unless\n"
                  "--image names another) into Korvantemis devices through their bootloader,\n"
                  "over serial ports at %2, %3: identifies each device, writes %4\n"
                  "blocks of %5 bytes, each checked by the device's CRC-16/MODBUS, then tells\n"
                  "the device to start the new firmware. Several ports are updated at once.\n"
                  "\n"),
               {imageBytes, rateText(), protocol::kFrame, std::to_string(protocol::kBlocks),
                std::to_string(protocol::kBlockBytes)})
        + tr("  PORT              a port name, COM1 to COM255, as --list shows them") + tr(kPortEntryEnd)
        + fill(tr("  --device PATH     the serial device at PATH, such as %1\n"), {kDevicePathExample})
        + fill(tr("  --watch           wait for ports to appear and update each new device, until\n"
                  "                    Ctrl-C; with PORTs, only those ports. Ports there at the\n"
                  "                    start are updated only when named. A port that goes away\n"
                  "                    and comes back is a new device\n"
                  "  --station FILE    run a production line's station as FILE describes it:\n"
                  "                    its slots (each jig by the USB socket of its adapter),\n"
                  "                    the image, the device models accepted and the folder\n"
                  "                    of records, one record per attempt; as --watch does,\n"
                  "                    each line naming its slot\n"
                  "  --learn FILE      fill FILE's slots for a new line: plug one adapter into\n"
                  "                    each jig in turn, and each new port becomes the next\n"
                  "                    slot; Ctrl-C ends. A new FILE is pinned to the image's\n"
                  "                    checksum: the built-in image's, or --image's\n"
                  "  --image FILE      write FILE instead of the built-in image; it must be\n"
                  "                    exactly %1 bytes\n"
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
                  "                    port and per adapter\n"),
               {imageBytes})
        + tr(kSystemOptionsHelp)
        + tr("  --identify        only identify the devices; write nothing\n"
             "  --timeout SECONDS how long to wait for a device to identify (default 3)\n"
             "  --json            print one JSON line per port on standard output as each\n"
             "                    finishes, and with several ports or --watch a summary line\n"
             "                    last; messages and progress go to standard error\n"
             "  --help            show this text\n"
             "  --version         show the program's version\n"
             "\n")
        + tr("Exit status (with several ports: 0 when every port was updated, else the\n"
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
             "  7    --station: a device of a model the station does not take\n"
             "  8    --station: a record could not be written, and its slot stopped\n"
             "  130  interrupted (Ctrl-C); the ports are closed and the devices not started\n"
             "\n")
        + tr(kPortNamesHelp);
}
// clang-format on

namespace {

// What the command line gave, each option once however often it came.
enum class Given : unsigned {
    // Each value's position is its bit in GivenSet, so the list must stay shorter than the width
    // of unsigned.
    List,
    Identify,
    Json,
    Watch,
    Timeout,
    Image,
    Log,
    Trace,
    Station,
    Learn,
    Sysroot,
    Ports,  // a port name, a device path or --device
};

// A set of Given values held as bits in one unsigned.
class GivenSet {
public:
    constexpr GivenSet() = default;
    constexpr GivenSet(std::initializer_list<Given> given) noexcept
    {
        for (const Given g : given)
            bits_ |= bit(g);
    }
    void add(Given g) { bits_ |= bit(g); }
    bool has(Given g) const { return (bits_ & bit(g)) != 0; }
    // True when the two sets share any member; an empty other set never meets, so a rule with no
    // `without` is never broken through it.
    bool meets(GivenSet other) const { return (bits_ & other.bits_) != 0; }
    bool empty() const { return bits_ == 0; }

private:
    // 1 shifted left by the value's position in Given.
    static constexpr unsigned bit(Given g) { return 1U << static_cast<unsigned>(g); }
    unsigned bits_ = 0;
};

// The options with a name, and whether each takes a value.
struct Spelling {
    std::string_view name;
    std::optional<Given> given;  // none: --help, --version and --device, handled on their own
    bool takesValue;
};

// Searched in order by exact name. "-h" is the only short spelling; names are compared after any
// "=value" is split off.
constexpr Spelling kSpellings[] = {
    {"--help", std::nullopt, false},        {"-h", std::nullopt, false},
    {"--version", std::nullopt, false},     {"--list", Given::List, false},
    {"--identify", Given::Identify, false}, {"--json", Given::Json, false},
    {"--watch", Given::Watch, false},       {"--timeout", Given::Timeout, true},
    {"--image", Given::Image, true},        {"--log", Given::Log, true},
    {"--trace", Given::Trace, true},        {"--station", Given::Station, true},
    {"--learn", Given::Learn, true},        {"--sysroot", Given::Sysroot, true},
    {"--device", std::nullopt, true},
};

// Null for any name not in the table, which readOne then treats as a port or an unknown option.
const Spelling* spellingOf(std::string_view name)
{
    for (const Spelling& spelling : kSpellings) {
        if (spelling.name == name)
            return &spelling;
    }
    return nullptr;
}

// Which options go together, each rule once: when `option` is given, none
// of `without` may be, or (needs) one of `with` must be.
struct Together {
    Given option;
    GivenSet without;
    GivenSet with;
    // A message marked for translation but not yet translated; brokenRule passes it through tr.
    const char* refusal;
};

// The wording that mentions --sysroot is used only where --sysroot is supported.
const char* const kListRefusal = lang::N_("--list takes no port and no other option than --json and --sysroot");
const char* const kListRefusalNoSysroot = lang::N_("--list takes no port and no other option than --json");

// Checked in order, and the first broken rule gives the message. For "--list --json COM3", Ports
// is in List's `without`, so List's refusal comes back; "--sysroot" without --list breaks the rule
// whose `with` is {List}. Station has two rules so that each conflict gets its own message.
const Together kTogether[] = {
    {Given::List,
     {Given::Identify, Given::Timeout, Given::Watch, Given::Image, Given::Log, Given::Trace, Given::Ports,
      Given::Station, Given::Learn},
     {},
     kSysrootSupported ? kListRefusal : kListRefusalNoSysroot},
    {Given::Sysroot, {}, {Given::List}, lang::N_("--sysroot goes with --list only")},
    {Given::Learn,
     {Given::Identify, Given::Timeout, Given::Watch, Given::Json, Given::Log, Given::Trace, Given::Ports},
     {},
     lang::N_("--learn takes no port and no other option than --image")},
    // The station file holds the slots and the image: one place says what the line does.
    {Given::Station,
     {Given::Watch, Given::Ports},
     {},
     lang::N_("--station watches the station file's slots: it takes no port and no --watch")},
    {Given::Station, {Given::Image}, {}, lang::N_("--station takes its image from the station file, not from --image")},
};

// The first rule the options break, if any.
std::optional<std::string> brokenRule(GivenSet given)
{
    for (const Together& rule : kTogether) {
        // A rule is broken when its option is given and either any forbidden option is also given,
        // or a non-empty `with` has none of its members given.
        if (given.has(rule.option) && (given.meets(rule.without) || (!rule.with.empty() && !given.meets(rule.with))))
            return tr(rule.refusal);
    }
    return std::nullopt;
}

// Reads the arguments one by one into the options, noting what was given.
class Reader {
public:
    // Only a reference to the arguments is kept, so they must outlive the Reader.
    explicit Reader(const std::vector<std::string_view>& args) : args_(args) {}

    // An error, or none: then options() and given() hold what was read.
    std::optional<std::string> readAll()
    {
        // next_ is also advanced by valueOf when an option takes the following argument; the loop
        // stops early once done_ is set.
        for (next_ = 0; next_ < args_.size() && !done_;) {
            std::string_view arg = args_[next_++];
            std::optional<std::string_view> attached;  // the value in "--option=value"
            // Only "--" arguments are split at '='; "-h=x" is looked up whole, fails, and readPort
            // reports it as an unknown option.
            if (arg.starts_with("--")) {
                if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
                    // "--log=" gives an empty attached value, which the file options then refuse
                    // as a missing name.
                    attached = arg.substr(eq + 1);
                    arg = arg.substr(0, eq);
                }
            }
            if (auto error = readOne(arg, attached))
                return error;
        }
        return std::nullopt;
    }

    Options& options() { return options_; }
    GivenSet given() const { return given_; }
    // --help or --version: the rest is not looked at.
    bool done() const { return done_; }

private:
    std::optional<std::string> readOne(std::string_view arg, std::optional<std::string_view> attached)
    {
        const Spelling* spelling = spellingOf(arg);
        // An attached value on an unknown name is reported as "takes no value", so "--foo=1" gets
        // that message rather than "unknown option".
        if (attached && (spelling == nullptr || !spelling->takesValue))
            return fill(tr("%1 takes no value"), {arg});
        if (spelling == nullptr)
            return readPort(arg);
        // The option is recorded as given before its value is checked; a bad value returns an
        // error, so the set is not used in that case.
        if (spelling->given)
            given_.add(*spelling->given);
        // Without "=", the next argument is taken as the value whatever it looks like: "--log
        // --json" names a log file called "--json".
        const std::optional<std::string_view> value = spelling->takesValue ? valueOf(attached) : std::nullopt;
        // done_ stops the reading, so arguments after --help or --version are not checked; one
        // before them can still fail first.
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            options_.action = arg == "--version" ? Options::Action::Version : Options::Action::Help;
            done_ = true;
        } else if (arg == "--json") {
            options_.json = true;
        } else if (arg == "--watch") {
            options_.watch = true;
        } else if (arg == "--image" || arg == "--log" || arg == "--trace") {
            // --image, --log and --trace each take one non-empty file name, once; a second one is
            // refused because the field is no longer empty.
            if (!value || value->empty())
                return fill(tr("%1 needs a file name"), {arg});
            std::string& file = arg == "--image" ? options_.image : arg == "--log" ? options_.log : options_.trace;
            if (!file.empty())
                return fill(tr("%1 is given twice"), {arg});
            file = std::string(*value);
        } else if (arg == "--station" || arg == "--learn") {
            if (!value || value->empty())
                return fill(tr("%1 needs a file name"), {arg});
            // --station and --learn share one field, so a second use of either, or both together,
            // is refused here.
            if (!options_.station.empty())
                return tr("--station and --learn take one station file, once");
            options_.station = std::string(*value);
        } else if (arg == "--sysroot") {
            // Refused on systems without --sysroot support; by then valueOf has already consumed
            // the following argument.
            if (!kSysrootSupported)
                return tr("--sysroot is for Linux only: it reads a copy of a machine's /sys, /proc and /dev");
            if (!value || value->empty())
                return tr("--sysroot needs a directory");
            if (!options_.sysroot.empty())
                return fill(tr("%1 is given twice"), {"--sysroot"});
            options_.sysroot = std::string(*value);
        } else if (arg == "--device") {
            if (!value || value->empty())
                return tr("--device needs a device path");
            // A device path goes through the same duplicate check as a port name.
            return addPort(PortChoice::ofDevice(std::string(*value)), *value);
        } else if (arg == "--timeout") {
            // A missing value and a value that does not parse both get the same message.
            const auto timeout = value ? parseSeconds(*value) : std::nullopt;
            if (!timeout)
                return tr("--timeout needs a number of seconds greater than 0, at most 3600");
            options_.identifyTimeout = *timeout;
        }
        return std::nullopt;
    }

    // An argument that is no option: a port name or a device path.
    std::optional<std::string> readPort(std::string_view arg)
    {
        // A lone "-" is not treated as an option; it goes on to PortChoice::fromName like any
        // other name.
        if (arg.starts_with("-") && arg != "-")
            return fill(tr("unknown option %1"), {arg});
        // A leading "/" makes it a device path taken as written; anything else must parse as a
        // port name, or it is refused.
        std::optional<PortChoice> choice
            = arg.starts_with("/") ? PortChoice::ofDevice(std::string(arg)) : PortChoice::fromName(arg);
        if (!choice)
            return fill(tr("not a port name: %1 (COM1 to COM255; --list shows the ports, --device takes a path)"),
                        {arg});
        return addPort(std::move(*choice), arg);
    }

    // typed: the port as the user wrote it, for the message.
    std::optional<std::string> addPort(PortChoice choice, std::string_view typed)
    {
        // Port names are one port whatever their letter case; paths are compared as given.
        for (const PortChoice& known : options_.ports) {
            // Equality is PortChoice's own, and the message repeats the port as it was typed.
            if (known == choice)
                return fill(tr("%1 is named twice"), {typed});
        }
        options_.ports.push_back(std::move(choice));
        // Ports is recorded only once a port has actually been added.
        given_.add(Given::Ports);
        return std::nullopt;
    }

    // The option's value: attached with "=", or the next argument.
    std::optional<std::string_view> valueOf(std::optional<std::string_view> attached)
    {
        // An attached value wins, even an empty one; otherwise the next argument is consumed, and
        // at the end of the arguments there is no value.
        if (attached)
            return attached;
        if (next_ < args_.size())
            return args_[next_++];
        return std::nullopt;
    }

    const std::vector<std::string_view>& args_;
    // Index of the next argument not yet read.
    std::size_t next_ = 0;
    Options options_;
    GivenSet given_;
    bool done_ = false;
};

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string_view>& args)
{
    Reader reader(args);
    if (const std::optional<std::string> error = reader.readAll())
        return failure(*error);
    Options& options = reader.options();
    // --help and --version skip the rules and keep the action that readOne set.
    if (reader.done())
        return {options, {}};
    const GivenSet given = reader.given();
    if (const std::optional<std::string> refusal = brokenRule(given))
        return failure(*refusal);
    // Precedence List, Learn, Identify, Flash; --station keeps Flash or Identify, and its station
    // field tells the rest of the program which mode it is.
    options.action = given.has(Given::List) ? Options::Action::List
        : given.has(Given::Learn)           ? Options::Action::Learn
        : given.has(Given::Identify)        ? Options::Action::Identify
                                            : Options::Action::Flash;
    // These modes take no ports on the command line (the rules forbid them), so the port checks
    // below do not apply.
    if (given.has(Given::List) || given.has(Given::Learn) || given.has(Given::Station))
        return {options, {}};
    // With --watch an empty list means every port, and any choice with no number() is refused.
    if (options.watch) {
        for (const PortChoice& choice : options.ports) {
            if (!choice.number())
                return failure(tr("--watch takes port names, COM1 to COM255, not device paths"));
        }
    } else if (options.ports.empty()) {
        // Without --watch at least one port is needed.
        return failure(tr("no port given (--list shows the ports; --watch waits for them)"));
    }
    return {options, {}};
}

}  // namespace korv::cli
