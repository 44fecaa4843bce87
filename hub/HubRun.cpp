/*
 * Runs the loader until a stop signal, or for one round with once. Each round makes a connection
 * if there is none, loads every records file, then waits for a folder change, the poll time or a
 * signal. A failed connection or load drops the connection and waits a pause that grows through
 * Backoff; a good load resets the pause. The flags away, viewerTold and catchingUp limit the log
 * to one error per outage, one viewer-role warning per run, and counts only after a (re)connection
 * or when lines were rejected.
 */
#include "hub/HubRun.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <variant>

#include "hub/Database.h"
#include "hub/FolderWatch.h"
#include "hub/HubLog.h"
#include "hub/Loader.h"
#include "hub/Schema.h"
#include "lang/Translate.h"

namespace korv::hub {
namespace {

using lang::fill;
using lang::tr;
using namespace std::chrono_literals;

// The pause before the next try at a database that is away: growing from
// one second to half a minute.
class Backoff {
public:
    // Returns the current pause and doubles the stored one, capped at 30 s, so successive pauses
    // run 1, 2, 4, 8, 16, 30, 30 s.
    std::chrono::milliseconds next()
    {
        const auto pause = current_;
        current_ = std::min(current_ * 2, std::chrono::milliseconds(30s));
        return pause;
    }
    // Called after each good load, so the next outage starts again at one second.
    void reset() { current_ = 1s; }

private:
    std::chrono::milliseconds current_ = 1s;
};

std::string why(const DbError& e)
{
    // The SQLSTATE is appended only when the server answered, e.g. "... (SQLSTATE 57P01)"; an
    // unreachable server gives its text alone.
    return e.state.empty() ? e.text : e.text + " (SQLSTATE " + e.state + ")";
}

// A connection made ready to load: the schema up to date, the viewers'
// role; what went wrong when it is not.
std::variant<std::unique_ptr<Connection>, DbError> connect(const HubSettings& s, Loader& loader, bool& viewerTold)
{
    // The steps run in this order because the grant and prepare both need the tables that
    // upgradeSchema makes.
    auto opened = Connection::open(s.database);
    if (auto* error = std::get_if<DbError>(&opened))
        return *error;
    auto db = std::make_unique<Connection>(std::move(std::get<Connection>(opened)));
    if (auto failed = upgradeSchema(*db))
        return *failed;
    // A failed grant does not stop loading; viewerTold lives in runHub, so the warning is logged
    // once per run, not on every reconnection.
    if (auto failed = grantViewer(*db, s.viewerRole); failed && !viewerTold) {
        logLine(Priority::Warning,
                fill(tr("The read-only role %1 cannot be made or given the tables: %2. The "
                        "records are loaded all the same."),
                     {logSafe(s.viewerRole), why(*failed)}));
        viewerTold = true;
    }
    // prepare makes the session's temp table and reloads the cursors, so each new connection
    // starts from what the database holds.
    if (auto failed = loader.prepare(*db))
        return *failed;
    return db;
}

}  // namespace

int runHub(const HubSettings& s)
{
    FolderWatch watch;
    Loader loader(s.records, [](const std::string& text) { logLine(Priority::Warning, text); });
    std::unique_ptr<Connection> db;
    Backoff backoff;
    bool away = false;
    bool viewerTold = false;
    bool catchingUp = false;
    // For settings from parseSettings this is 100 to 2000 ms; the default 1 gives 1000 ms, 0.25
    // gives 250 ms.
    const auto poll = std::chrono::milliseconds(static_cast<long>(s.pollSeconds * 1000));
    logLine(Priority::Info, fill(tr("Loading the records of %1."), {logSafe(s.records)}));
    for (;;) {
        std::optional<DbError> failure;
        // A connection is kept across rounds and made anew only after a failure has dropped it.
        if (!db) {
            auto made = connect(s, loader, viewerTold);
            if (auto* error = std::get_if<DbError>(&made))
                failure = *error;
            else {
                db = std::move(std::get<std::unique_ptr<Connection>>(made));
                catchingUp = true;
            }
        }
        if (db) {
            // Followed again every round so that station folders made since the last round are
            // watched as well.
            watch.follow(foldersUnder(s.records));
            const auto loaded = loader.loadAll(*db);
            if (const auto* error = std::get_if<DbError>(&loaded)) {
                failure = *error;
                // Any load error drops the connection; the next round reconnects and prepares
                // again.
                db.reset();
            } else {
                const LoadCount& c = std::get<LoadCount>(loaded);
                if (away)
                    logLine(Priority::Notice, tr("The database is back; loading again."));
                away = false;
                backoff.reset();
                // The catch-up after a (re)connection is told, and every
                // damaged line; the steady flow of a line's records is not,
                // or the journal would get a line for each.
                if ((catchingUp && c.stored > 0) || c.rejected > 0)
                    logLine(c.rejected > 0 ? Priority::Warning : Priority::Info,
                            fill(tr("Records stored: %1; damaged lines set aside: %2."),
                                 {std::to_string(c.stored), std::to_string(c.rejected)}));
                catchingUp = false;
            }
        }
        if (failure) {
            if (s.once) {
                logLine(Priority::Error, fill(tr("The records cannot be loaded: %1"), {why(*failure)}));
                return kExitFailed;
            }
            // Only the first failure of an outage is logged; retries stay quiet until a load
            // succeeds and the notice above is logged.
            if (!away)
                logLine(Priority::Error,
                        fill(tr("The database cannot be reached or refuses the records: %1. "
                                "Trying again until it can; the stations go on without it."),
                             {why(*failure)}));
            away = true;
            // The backoff wait still watches signals and the folder: a stop ends the loop at once,
            // and a change retries sooner.
            if (watch.wait(backoff.next()) == Wake::Stop)
                break;
            continue;
        }
        // One round without a failure is enough, since loadAll reads each file's pieces until it
        // is caught up.
        if (s.once)
            return kExitDone;
        if (watch.wait(poll) == Wake::Stop)
            break;
    }
    logLine(Priority::Info, tr("Stopped."));
    return kExitDone;
}

}  // namespace korv::hub
