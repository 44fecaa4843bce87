#include "view/ViewServer.h"

#include <variant>

#include "view/LineData.h"
#include "view/LineYield.h"
#include "view/Page.h"
#include "view/PageLanguage.h"
#include "view/WebJson.h"

namespace korv::view {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

void answerError(httplib::Response& response, int status, const hub::DbError& error)
{
    response.status = status;
    response.set_content(webJson({{"error", error.text}, {"state", error.state}}), kJson);
}

HistoryQuery queryOf(const httplib::Request& request)
{
    HistoryQuery q;
    q.label = request.get_param_value("label");
    q.stationId = request.get_param_value("station");
    q.slot = request.get_param_value("slot");
    q.from = request.get_param_value("from");
    q.to = request.get_param_value("to");
    q.result = request.get_param_value("result");
    return q;
}

// A question the person asked wrongly (a time PostgreSQL cannot read) is
// theirs to put right; any other failure is the server's.
int statusOf(const hub::DbError& error)
{
    return error.state.starts_with("22") ? 400 : 503;
}

}  // namespace

ViewServer::ViewServer(ViewSettings settings) : settings_(std::move(settings))
{
    server_.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cache-Control", "no-store"}});
    server_.Get("/", [](const httplib::Request& request, httplib::Response& response) {
        const std::string language
            = pageLanguage(request.get_param_value("lang"), request.get_header_value("Accept-Language"));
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
    server_.Get("/api/now", [this](const httplib::Request&, httplib::Response& response) {
        auto db = openReadOnly(settings_.database);
        if (auto* e = std::get_if<hub::DbError>(&db))
            return answerError(response, 503, *e);
        const auto now = lineNow(std::get<hub::Connection>(db), settings_.silentMinutes);
        if (auto* e = std::get_if<hub::DbError>(&now))
            return answerError(response, 503, *e);
        response.set_content(webJson(std::get<nlohmann::json>(now)), kJson);
    });
    const auto historyRows
        = [this](const httplib::Request& request, httplib::Response& response) -> std::optional<hub::Rows> {
        auto db = openReadOnly(settings_.database);
        if (auto* e = std::get_if<hub::DbError>(&db)) {
            answerError(response, 503, *e);
            return std::nullopt;
        }
        auto rows = history(std::get<hub::Connection>(db), queryOf(request));
        if (auto* e = std::get_if<hub::DbError>(&rows)) {
            answerError(response, statusOf(*e), *e);
            return std::nullopt;
        }
        return std::get<hub::Rows>(std::move(rows));
    };
    server_.Get("/api/history", [historyRows](const httplib::Request& request, httplib::Response& response) {
        if (const auto rows = historyRows(request, response))
            response.set_content(webJson(historyJson(*rows)), kJson);
    });
    server_.Get("/api/yield", [this](const httplib::Request& request, httplib::Response& response) {
        YieldQuery q;
        q.from = request.get_param_value("from");
        q.to = request.get_param_value("to");
        const std::string by = request.get_param_value("by");
        q.by = by == "hour" ? YieldQuery::By::Hour : by == "shift" ? YieldQuery::By::Shift : YieldQuery::By::Day;
        q.shiftStarts = settings_.shiftStarts;
        auto db = openReadOnly(settings_.database);
        if (auto* e = std::get_if<hub::DbError>(&db))
            return answerError(response, 503, *e);
        const auto yield = lineYield(std::get<hub::Connection>(db), q);
        if (auto* e = std::get_if<hub::DbError>(&yield))
            return answerError(response, statusOf(*e), *e);
        response.set_content(webJson(std::get<nlohmann::json>(yield)), kJson);
    });
    server_.Get("/export.csv", [historyRows](const httplib::Request& request, httplib::Response& response) {
        if (const auto rows = historyRows(request, response)) {
            response.set_header("Content-Disposition", "attachment; filename=\"korvantemis-records.csv\"");
            response.set_content(historyCsv(*rows), "text/csv; charset=utf-8");
        }
    });
}

std::optional<int> ViewServer::bind()
{
    if (settings_.port == 0) {
        const int port = server_.bind_to_any_port(settings_.host);
        return port > 0 ? std::optional<int>(port) : std::nullopt;
    }
    return server_.bind_to_port(settings_.host, settings_.port) ? std::optional<int>(settings_.port) : std::nullopt;
}

bool ViewServer::serve()
{
    return server_.listen_after_bind();
}

void ViewServer::stop()
{
    server_.stop();
}

}  // namespace korv::view
