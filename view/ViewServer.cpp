/*
 * Serves the page, its script and style, and the JSON and CSV endpoints over an httplib server
 * whose thread pool answers requests concurrently. Every database question goes through ask(): it
 * leases a pooled connection, retries once on a dropped connection, and turns failures into
 * translated JSON errors with status 400 or 503. noteDatabase() logs each distinct failure once.
 * The now and yield answers are shared between identical requests; history and the CSV export are
 * asked afresh each time. A pre-routing check refuses any Host outside the configured names before
 * a route runs.
 */
#include "view/ViewServer.h"

#include <variant>

#include "hub/HubLog.h"
#include "lang/Translate.h"
#include "view/HostCheck.h"
#include "view/LineData.h"
#include "view/LineYield.h"
#include "view/Page.h"
#include "view/PageLanguage.h"
#include "view/WebJson.h"

namespace korv::view {
namespace {

using lang::N_;

// Every answer that goes through send(), errors included, carries a JSON body, so the page can
// always parse it.
constexpr const char* kJson = "application/json; charset=utf-8";

// Threads answering at once: a page keeps its connection between its
// questions, and a wall screen and twenty phones may be open.
constexpr std::size_t kWorkers = 64;
// An answer is shared by the pages that ask within this: far within the
// page's second between questions, so a record still shows within two.
constexpr std::chrono::milliseconds kFresh{250};

std::string languageOf(const httplib::Request& request)
{
    // An explicit ?lang wins; otherwise the Accept-Language header decides.
    return pageLanguage(request.get_param_value("lang"), request.get_header_value("Accept-Language"));
}

Answer failed(int status, const std::string& language, const char* text)
{
    // The body is {"error": text}, with the text translated into the page's language.
    return {status, webJson({{"error", lang::trIn(language, text)}})};
}

void send(httplib::Response& response, const Answer& answer)
{
    response.status = answer.status;
    response.set_content(answer.body, kJson);
}

HistoryQuery queryOf(const httplib::Request& request)
{
    // Parameters absent from the URL come back as empty strings.
    HistoryQuery q;
    q.label = request.get_param_value("label");
    q.stationId = request.get_param_value("station");
    q.slot = request.get_param_value("slot");
    q.from = request.get_param_value("from");
    q.to = request.get_param_value("to");
    q.result = request.get_param_value("result");
    return q;
}

}  // namespace

template <typename Ask> Answer ViewServer::ask(const std::string& language, Ask&& asking)
{
    // A connection kept from an earlier request may have lost its server
    // since (a restart): one fresh connection is tried before the page is
    // told.
    for (int tries = 0;; ++tries) {
        // A lease that fails means no connection could be had at all, so there is no retry: the
        // page gets 503 at once.
        auto lease = pool_.take();
        if (const auto* e = std::get_if<hub::DbError>(&lease)) {
            noteDatabase(e);
            return failed(503, language, N_("The database does not answer."));
        }
        hub::Connection& db = *std::get<ConnectionPool::Lease>(lease);
        std::variant<std::string, hub::DbError> answer = asking(db);
        if (const auto* e = std::get_if<hub::DbError>(&answer)) {
            // Only the first pass retries, so a server that stays down costs two tries, not a
            // loop.
            if (!db.alive() && tries == 0)
                continue;
            // Class 22: a value in the question the server cannot read (a
            // time typed by hand in the address), the asker's to put right.
            if (e->state.starts_with("22"))
                return failed(400, language, N_("The selection cannot be read: check its times."));
            noteDatabase(e);
            // 42P01: no table of records, the loader has not made them.
            if (e->state == "42P01")
                return failed(503, language,
                              N_("The database holds no records yet: the loader (korvantemis-hub) has not made "
                                 "its tables in it."));
            return failed(503, language, N_("The database does not answer."));
        }
        // A success clears the remembered failure, which logs the recovery once.
        noteDatabase(nullptr);
        return {200, std::get<std::string>(std::move(answer))};
    }
}

// The journal hears of a failure once, not from every page every second,
// and once more when the database answers again.
void ViewServer::noteDatabase(const hub::DbError* failure)
{
    const std::lock_guard lock(healthMutex_);
    if (failure == nullptr) {
        if (!lastFailure_.empty())
            hub::logLine(hub::Priority::Notice, lang::tr("the database answers again"));
        lastFailure_.clear();
        return;
    }
    // The SQLSTATE prefixes the text when there is one, as in "42P01: …". Repeats of the same
    // words are logged only once.
    const std::string said = failure->state.empty() ? failure->text : failure->state + ": " + failure->text;
    if (said != lastFailure_)
        hub::logLine(hub::Priority::Error, lang::fill(lang::tr("the database: %1"), {hub::logSafe(said)}));
    lastFailure_ = said;
}

ViewServer::ViewServer(ViewSettings settings)
    : settings_(std::move(settings)),
      pool_(settings_.database, settings_.timeZone),
      now_(kFresh),
      yield_(kFresh)
{
    // httplib calls this to make its task queue, so at most kWorkers requests are answered at
    // once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // These headers go on every response, the 421 and error answers included; no-store keeps
    // browsers from reusing an old answer to a poll.
    server_.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cache-Control", "no-store"}});
    // Runs before routing. A Host that hostAllowed refuses gets 421 with plain text naming the
    // host and the config file, and no route sees the request.
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const std::string host = request.get_header_value("Host");
        if (hostAllowed(host, settings_.serverNames))
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 421;
        response.set_content(
            lang::fill(lang::trIn(languageOf(request),
                                  N_("This server does not answer to the name %1. If the page is opened by that "
                                     "name, add it to server_names in %2.")),
                       {hub::logSafe(host), kDefaultConfig})
                + "\n",
            "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Vary tells caches that the page differs by Accept-Language, since the language may come from
    // that header.
    server_.Get("/", [](const httplib::Request& request, httplib::Response& response) {
        const std::string language = languageOf(request);
        response.set_header("Content-Language", language);
        response.set_header("Vary", "Accept-Language");
        response.set_content(pageHtml(language), "text/html; charset=utf-8");
    });
    server_.Get("/view.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(pageScript()), "text/javascript; charset=utf-8");
    });
    server_.Get("/view.css", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(pageStyle()), "text/css; charset=utf-8");
    });
    // The language is the whole sharing key, since lineNow reads nothing else from the request:
    // all pages in one language share one answer for kFresh.
    server_.Get("/api/now", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string language = languageOf(request);
        send(response, now_.get(language, [&] {
            return ask(language, [this](hub::Connection& db) -> std::variant<std::string, hub::DbError> {
                auto now = lineNow(db, settings_.silentMinutes);
                if (auto* e = std::get_if<hub::DbError>(&now))
                    return *e;
                return webJson(std::get<nlohmann::json>(now));
            });
        }));
    });
    server_.Get("/api/history", [this](const httplib::Request& request, httplib::Response& response) {
        // History is not shared: each selection goes to the database.
        send(response, ask(languageOf(request), [&](hub::Connection& db) -> std::variant<std::string, hub::DbError> {
                 auto rows = history(db, queryOf(request));
                 if (auto* e = std::get_if<hub::DbError>(&rows))
                     return *e;
                 return webJson(historyJson(std::get<hub::Rows>(rows)));
             }));
    });
    // Registers one GET route for each counting function. Both yield endpoints read the same
    // parameters and share one SharedAnswers, kept apart by the path in the key.
    const auto yieldAnswer = [this](const std::string& path, auto counting) {
        server_.Get(path, [this, counting](const httplib::Request& request, httplib::Response& response) {
            YieldQuery q;
            q.from = request.get_param_value("from");
            q.to = request.get_param_value("to");
            q.stationId = request.get_param_value("station");
            q.slot = request.get_param_value("slot");
            std::string by = request.get_param_value("by");
            // Any other value of by, an absent one included, counts by day.
            q.by = by == "hour" ? YieldQuery::By::Hour : by == "shift" ? YieldQuery::By::Shift : YieldQuery::By::Day;
            // The shift starts come from the settings, not the request, so they stay out of the
            // sharing key.
            q.shiftStarts = settings_.shiftStarts;
            const std::string language = languageOf(request);
            // The question whole, each part closed by a NUL no parameter holds.
            std::string question = request.path + '\0' + language + '\0';
            // The raw text of by goes into the key, so by=x and by=day are shared apart, though
            // both count by day.
            for (const std::string* part : {&q.from, &q.to, &q.stationId, &q.slot, &by})
                question += *part + '\0';
            send(response, yield_.get(question, [&] {
                // q is captured by reference: SharedAnswers runs make within this request, before
                // the handler returns, so q outlives it.
                return ask(language, [&q, counting](hub::Connection& db) -> std::variant<std::string, hub::DbError> {
                    auto counted = counting(db, q);
                    if (auto* e = std::get_if<hub::DbError>(&counted))
                        return *e;
                    return webJson(std::get<nlohmann::json>(counted));
                });
            }));
        });
    };
    yieldAnswer("/api/yield", lineYield);
    yieldAnswer("/api/pareto", failurePareto);
    // The CSV is filled as a side effect of the asking lambda; its empty string only marks
    // success. On failure the JSON error answer is sent instead.
    server_.Get("/export.csv", [this](const httplib::Request& request, httplib::Response& response) {
        std::string csv;
        const Answer answer
            = ask(languageOf(request), [&](hub::Connection& db) -> std::variant<std::string, hub::DbError> {
                  auto rows = history(db, queryOf(request));
                  if (auto* e = std::get_if<hub::DbError>(&rows))
                      return *e;
                  csv = historyCsv(std::get<hub::Rows>(rows));
                  return std::string();
              });
        if (answer.status != 200)
            return send(response, answer);
        response.set_header("Content-Disposition", "attachment; filename=\"korvantemis-records.csv\"");
        response.set_content(csv, "text/csv; charset=utf-8");
    });
}

std::optional<int> ViewServer::bind()
{
    // With port 0 httplib picks a free port and returns it, or a value of 0 or below when it
    // cannot.
    if (settings_.port == 0) {
        const int port = server_.bind_to_any_port(settings_.host);
        return port > 0 ? std::optional<int>(port) : std::nullopt;
    }
    return server_.bind_to_port(settings_.host, settings_.port) ? std::optional<int>(settings_.port) : std::nullopt;
}

bool ViewServer::serve()
{
    // Blocks, answering requests, until stop(); bind() must have succeeded first.
    return server_.listen_after_bind();
}

void ViewServer::stop()
{
    // Called from another thread, this makes serve() return.
    server_.stop();
}

}  // namespace korv::view
