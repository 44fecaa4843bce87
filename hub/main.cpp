// korvantemis-hub: the line's records in one database, for the server that
// gathers every station's.

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "hub/HubLog.h"
#include "hub/HubRun.h"
#include "hub/HubSettings.h"
#include "lang/Translate.h"
#include "lang/UserLanguage.h"
#include "version/Version.h"

int main(int argc, char** argv)
{
    using namespace korv::hub;
    // A locale the system lacks leaves the C one: English texts.
    (void)std::setlocale(LC_ALL, "");  // NOLINT(concurrency-mt-unsafe): one thread
    std::setlocale(LC_NUMERIC, "C");   // NOLINT(concurrency-mt-unsafe,cert-err33-c): one thread
    korv::lang::useLanguage(korv::lang::userLanguage());
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedSettings parsed = parseSettings(args);
    if (!parsed.settings) {
        (void)std::fprintf(stderr, "korvantemis-hub: %s\n%s\n", parsed.error.c_str(),
                           korv::lang::tr("Try 'korvantemis-hub --help'."));
        return kExitUsage;
    }
    switch (parsed.settings->action) {
    case HubSettings::Action::Help:
        (void)std::fputs(hubUsage().c_str(), stdout);
        return kExitDone;
    case HubSettings::Action::Version:
        std::printf("korvantemis-hub %s\n", korv::kProjectVersion);
        return kExitDone;
    case HubSettings::Action::Run:
        break;
    }
    return runHub(*parsed.settings);
}
