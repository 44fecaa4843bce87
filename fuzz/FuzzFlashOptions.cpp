// The flasher's option parsing over argument lists made of its own options,
// their values, port names, paths and noise. What it accepts must be what was
// asked: ports named exactly COM1 to COM255 or device paths given on the
// command line, none twice, a timeout from above 0 to 3600 s, and --list with
// --json and --sysroot only.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Require.h"
#include "cli/Options.h"
#include "serial/PortName.h"

using korv::cli::Options;
using korv::fuzz::require;

namespace {

std::string argument(FuzzedDataProvider& input)
{
    static const char* const words[]
        = {"--identify", "--json",     "--list",     "--help",     "-h",      "--version", "--device",
           "--timeout",  "--device=",  "--timeout=", "COM",        "com",     "/dev/tty",  "-",
           "--",         "--json=",    "3",          "0.5",        "1e3",     "3601",      "nan",
           "--watch",    "--image",    "--image=",   "--log",      "--log=",  "--trace",   "--trace=",
           "--sysroot",  "--sysroot=", "--station",  "--station=", "--learn", "--learn="};
    std::string arg = input.ConsumeBool() ? words[input.ConsumeIntegralInRange<std::size_t>(0, std::size(words) - 1)]
                                          : std::string();
    return arg + input.ConsumeRandomLengthString(8);
}

bool given(const std::vector<std::string>& args, const std::string& what)
{
    return std::find(args.begin(), args.end(), what) != args.end();
}

// The arguments that are not the value of an option before them.
std::vector<std::string> notValues(const std::vector<std::string>& args)
{
    std::vector<std::string> flags;
    for (std::size_t i = 0; i < args.size(); ++i) {
        flags.push_back(args[i]);
        if (args[i] == "--device" || args[i] == "--timeout" || args[i] == "--image" || args[i] == "--log"
            || args[i] == "--trace" || args[i] == "--sysroot" || args[i] == "--station" || args[i] == "--learn")
            ++i;
    }
    return flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<std::string> args;
    while (input.remaining_bytes() > 0 && args.size() < 8)
        args.push_back(argument(input));
    const std::vector<std::string_view> views(args.begin(), args.end());
    const korv::cli::ParsedOptions parsed = korv::cli::parseOptions(views);

    require(parsed.options.has_value() == parsed.error.empty(), "a usage error, and only one, says why");
    if (!parsed.options)
        return 0;
    const Options& o = *parsed.options;
    const std::vector<std::string> flags = notValues(args);
    // --help and --version end the parsing where they stand: the first of them decides.
    const auto first = std::find_if(flags.begin(), flags.end(), [](const std::string& f) {
        return f == "--help" || f == "-h" || f == "--version";
    });
    if (first != flags.end()) {
        require(o.action == (*first == "--version" ? Options::Action::Version : Options::Action::Help),
                "help or version exactly when asked for, the first of them");
        return 0;
    }
    require(o.action != Options::Action::Help && o.action != Options::Action::Version,
            "help or version only when asked for");
    if (o.action == Options::Action::List) {
        require(o.ports.empty() && !o.watch && o.image.empty() && o.log.empty() && o.trace.empty() && o.station.empty()
                    && given(flags, "--list"),
                "--list takes no port and no other option than --json and --sysroot");
        require(o.json == given(flags, "--json"), "--list's JSON only when asked for");
        return 0;
    }
    require(o.sysroot.empty(), "--sysroot only with --list");
    const bool learning = given(flags, "--learn")
        || std::any_of(flags.begin(), flags.end(), [](const std::string& f) { return f.starts_with("--learn="); });
    if (o.action == Options::Action::Learn) {
        require(learning && !o.station.empty(), "learning only when asked for, into a file");
        require(o.ports.empty() && !o.watch && !o.json && o.log.empty() && o.trace.empty(),
                "--learn takes no port and no other option than --image");
        return 0;
    }
    require(!learning, "--learn always learns");
    if (!o.station.empty())
        require(o.ports.empty() && !o.watch && o.image.empty(), "a station takes no port, no --watch, no --image");
    require(o.watch == given(flags, "--watch"), "watching only when asked for");
    require(o.watch || !o.station.empty() || !o.ports.empty(), "a port or a device, unless watching or a station");
    for (std::size_t i = 0; i < o.ports.size(); ++i) {
        const korv::PortChoice& p = o.ports[i];
        require(p.number().has_value() == p.devicePath().empty(), "each choice a port or a device");
        if (const auto number = p.number()) {
            const bool named = std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
                return korv::exactPortNumber(arg) == *number;
            });
            require(*number >= 1 && *number <= 255 && named, "a port is a name given exactly");
        } else {
            require(!o.watch && (given(args, p.devicePath()) || given(args, "--device=" + p.devicePath())),
                    "a device is a path given, and not watched");
        }
        for (std::size_t k = 0; k < i; ++k)
            require(!(p == o.ports[k]), "no port or device twice");
    }
    require(o.identifyTimeout.count() > 0 && o.identifyTimeout.count() <= 3600000,
            "the timeout lies above 0 and at most 3600 s");
    require(o.action == (given(flags, "--identify") ? Options::Action::Identify : Options::Action::Flash),
            "identify only when asked for");
    require(o.json == given(flags, "--json"), "JSON only when asked for");
    require(o.trace.empty() || given(args, o.trace) || given(args, "--trace=" + o.trace),
            "a trace only into a file given");
    return 0;
}
