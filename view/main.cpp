// korvantemis-view: the line's web page, for the server that gathers every
// station's records.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lang/Translate.h"
#include "lang/UserLanguage.h"
#include "version/Version.h"
#include "view/ViewServer.h"
#include "view/ViewSettings.h"

namespace {

// The exit codes, as the loader's.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Outlives main: a stop that comes as the program ends finds it set, and
// touches nothing else.
std::atomic<bool> servingEnded{false};

}  // namespace

int main(int argc, char** argv)
{
    using namespace korv::view;
    (void)std::setlocale(LC_ALL, "");  // NOLINT(concurrency-mt-unsafe): one thread
    std::setlocale(LC_NUMERIC, "C");   // NOLINT(concurrency-mt-unsafe,cert-err33-c): one thread
    korv::lang::useLanguage(korv::lang::userLanguage());
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedSettings parsed = parseSettings(args);
    if (!parsed.settings) {
        (void)std::fprintf(stderr, "korvantemis-view: %s\n%s\n", parsed.error.c_str(),
                           korv::lang::tr("Try 'korvantemis-view --help'."));
        return kExitUsage;
    }
    switch (parsed.settings->action) {
    case ViewSettings::Action::Help:
        (void)std::fputs(viewUsage().c_str(), stdout);
        return kExitDone;
    case ViewSettings::Action::Version:
        std::printf("korvantemis-view %s\n", korv::kProjectVersion);
        return kExitDone;
    case ViewSettings::Action::Run:
        break;
    }
    // SIGTERM (systemd's stop) and SIGINT end the serving, and the program
    // exits as it should, with 0: they are taken by a thread of their own,
    // blocked everywhere else before any other thread starts.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    ViewServer server(*parsed.settings);
    const auto port = server.bind();
    if (!port) {
        (void)std::fprintf(stderr, "korvantemis-view: %s\n",
                           korv::lang::fill(korv::lang::tr("cannot listen on %1:%2"),
                                            {parsed.settings->host, std::to_string(parsed.settings->port)})
                               .c_str());
        return kExitFailed;
    }
    // The port taken, for whoever asked for any free one.
    std::printf("%s:%d\n", parsed.settings->host.c_str(), *port);
    (void)std::fflush(stdout);
    std::thread stopper([&server, &stopping] {
        int signal = 0;
        sigwait(&stopping, &signal);
        // A stop asked before the server has begun to listen is lost: it is
        // asked again until the serving ends.
        while (!servingEnded) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const bool served = server.serve();
    servingEnded = true;
    if (!served) {
        // It failed by itself: the stopper waits on, and ends with the process.
        stopper.detach();
        return kExitFailed;
    }
    stopper.join();
    return kExitDone;
}
