// korvantemis-flash: the firmware update from a terminal, for production
// lines, scripts and work over SSH.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/FlashCommand.h"
#include "cli/InterruptWatcher.h"
#include "cli/Options.h"
#include "console/Console.h"
#include "console/ExitCode.h"
#include "console/StandardOutput.h"
#include "console/TerminalText.h"
#include "host/Host.h"
#include "lang/Translate.h"
#include "lang/UserLanguage.h"
#include "version/Version.h"

int main(int argc, char** argv)
{
    using namespace korv::cli;
    using namespace korv::console;
    StandardOutput out(stdout, prepareStandardStreams() ? 0 : EBADF);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread yet; else the C locale
    const char* locale = std::setlocale(LC_ALL, "");
    // Numbers are written with a point in every language: JSON needs it,
    // and scripts read the messages' figures too.
    std::setlocale(LC_NUMERIC, "C");  // NOLINT(concurrency-mt-unsafe,cert-err33-c): one thread yet
    // The translations are UTF-8: a terminal set to another character set
    // gets the texts as written. A locale the system lacks says nothing.
    korv::lang::useLanguage(locale == nullptr || terminalTakesUtf8() ? korv::lang::userLanguage() : std::string());
    InterruptWatcher interrupts;  // before any other thread

    const std::vector<std::string> arguments = korv::host::programArguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    const ParsedOptions parsed = parseOptions(args);
    if (!parsed.options) {
        tellError(parsed.error);
        writeText(stderr,
                  korv::lang::tr("Try 'korvantemis-flash --help'.")
                      + std::string("\n"));  // nowhere to report a failure
        return statusOf(ExitCode::UsageError);
    }
    switch (parsed.options->action) {
    case Options::Action::Help:
        out.write(usageText());
        return out.settle(statusOf(ExitCode::Updated), korv::lang::tr("the help text is lost"));
    case Options::Action::Version:
        out.write(std::string("korvantemis-flash ") + korv::kProjectVersion + "\n");
        return out.settle(statusOf(ExitCode::Updated), korv::lang::tr("the version is lost"));
    case Options::Action::List:
        return runList(out, *parsed.options);
    default:
        return runFlash(*parsed.options, interrupts, out);
    }
}
