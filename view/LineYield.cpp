#include "view/LineYield.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "view/JigOutlier.h"

namespace korv::view {
namespace {

// The attempts of the range that count, each with its period's start.
// $1 from, $2 to, $3 the shifts' starts ("{360,840,1320}"), $4 the
// grouping, $5 the station, $6 the slot. A time before the first shift's
// start belongs to the day before's last shift.
constexpr const char* kCounted = R"sql(
WITH counted AS (
    SELECT station_id, station, slot, result, label, time,
        CASE $4::text
        WHEN 'hour' THEN date_trunc('hour', time)
        WHEN 'day' THEN date_trunc('day', time)
        ELSE date_trunc('day', time) + make_interval(mins => coalesce(
            (SELECT max(s) FROM unnest($3::int[]) s
             WHERE s <= extract(hour FROM time)::int * 60 + extract(minute FROM time)::int),
            (SELECT max(s) FROM unnest($3::int[]) s) - 1440))
        END AS period
    FROM attempts
    WHERE result <> 'no-label' AND time >= coalesce($1::timestamptz, date_trunc('day', now()))
        AND ($2::timestamptz IS NULL OR time < $2)
        AND ($5::text IS NULL OR station_id = $5) AND ($6::text IS NULL OR slot = $6)
))sql";

std::string text(const std::optional<std::string>& value)
{
    return value.value_or("");
}

long number(const std::optional<std::string>& value)
{
    long n = 0;
    const std::string t = text(value);
    std::from_chars(t.data(), t.data() + t.size(), n);
    return n;
}

std::optional<std::string> given(const std::string& value)
{
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

std::variant<nlohmann::json, hub::DbError> lineYield(hub::Connection& db, const YieldQuery& q)
{
    std::string starts = "{";
    for (const int s : q.shiftStarts)
        starts += (starts.size() > 1 ? "," : "") + std::to_string(s);
    starts += "}";
    const char* by = q.by == YieldQuery::By::Hour ? "hour" : q.by == YieldQuery::By::Day ? "day" : "shift";
    const hub::Params params{given(q.from), given(q.to), starts, std::string(by), given(q.stationId), given(q.slot)};

    const auto range = db.query("SELECT to_char(coalesce($1::timestamptz, date_trunc('day', now())), "
                                "'YYYY-MM-DD HH24:MI'), to_char($2::timestamptz, 'YYYY-MM-DD HH24:MI')",
                                {given(q.from), given(q.to)});
    if (const auto* e = std::get_if<hub::DbError>(&range))
        return *e;
    // Each slot's, each station's and the whole choice's figures by period:
    // a column left out of a grouping reads NULL there.
    const auto periods = db.query(std::string(kCounted)
                                      + "SELECT station_id, (array_agg(station ORDER BY time DESC))[1], slot, "
                                        "to_char(period, 'YYYY-MM-DD HH24:MI'), "
                                        "count(*) FILTER (WHERE result = 'updated'), "
                                        "count(*) FILTER (WHERE result <> 'updated'), "
                                        "GROUPING(station_id), GROUPING(slot) FROM counted "
                                        "GROUP BY GROUPING SETS ((period), (station_id, period), "
                                        "(station_id, slot, period)) ORDER BY 2, 1, 3, 4",
                                  params);
    if (const auto* e = std::get_if<hub::DbError>(&periods))
        return *e;
    // A label's first attempt ever: one before the range was its first.
    const auto firstPass
        = db.query(std::string(kCounted)
                       + ", first AS (SELECT DISTINCT ON (label) station_id, result, label, time FROM counted "
                         "WHERE label <> '' ORDER BY label, time) "
                         "SELECT station_id, count(*), count(*) FILTER (WHERE result = 'updated') FROM first "
                         "WHERE NOT EXISTS (SELECT 1 FROM attempts earlier WHERE earlier.label = first.label "
                         "AND earlier.label <> '' AND earlier.time < first.time AND earlier.result <> 'no-label') "
                         "GROUP BY station_id",
                   params);
    if (const auto* e = std::get_if<hub::DbError>(&firstPass))
        return *e;
    const auto pareto = db.query(std::string(kCounted)
                                     + "SELECT result, count(*) FROM counted WHERE result <> 'updated' "
                                       "GROUP BY result ORDER BY 2 DESC, 1",
                                 params);
    if (const auto* e = std::get_if<hub::DbError>(&pareto))
        return *e;
    const auto slots = db.query(std::string(kCounted)
                                    + "SELECT station_id, (array_agg(station ORDER BY time DESC))[1], slot, "
                                      "count(*) FILTER (WHERE result <> 'updated'), count(*), "
                                      "count(*) FILTER (WHERE label <> '') "
                                      "FROM counted GROUP BY station_id, slot ORDER BY 2, 1, 3",
                                params);
    if (const auto* e = std::get_if<hub::DbError>(&slots))
        return *e;

    const auto& rangeRow = std::get<hub::Rows>(range).at(0);
    nlohmann::json out{{"from", text(rangeRow[0])},
                       {"to", text(rangeRow[1])},
                       {"periods", nlohmann::json::array()},
                       {"station_periods", nlohmann::json::array()},
                       {"line_periods", nlohmann::json::array()},
                       {"first_pass", nlohmann::json::array()},
                       {"pareto", nlohmann::json::array()},
                       {"outliers", nlohmann::json::array()}};
    for (const auto& r : std::get<hub::Rows>(periods)) {
        const long updated = number(r[4]);
        const long failed = number(r[5]);
        if (text(r[6]) == "1")
            out["line_periods"].push_back({{"period", text(r[3])}, {"updated", updated}, {"failed", failed}});
        else if (text(r[7]) == "1")
            out["station_periods"].push_back({{"station_id", text(r[0])},
                                              {"station", text(r[1])},
                                              {"period", text(r[3])},
                                              {"updated", updated},
                                              {"failed", failed}});
        else
            out["periods"].push_back({{"station_id", text(r[0])},
                                      {"station", text(r[1])},
                                      {"slot", text(r[2])},
                                      {"period", text(r[3])},
                                      {"updated", updated},
                                      {"failed", failed}});
    }
    std::sort(out["line_periods"].begin(), out["line_periods"].end(),
              [](const nlohmann::json& a, const nlohmann::json& b) { return a["period"] < b["period"]; });
    for (const auto& r : std::get<hub::Rows>(pareto))
        out["pareto"].push_back({{"result", text(r[0])}, {"count", number(r[1])}});

    struct StationSum {
        std::string name;
        long failed = 0;
        long attempts = 0;
        long labelled = 0;
    };
    std::map<std::string, StationSum> stations;
    std::vector<std::string> order;  // the stations by name, as the rows come
    for (const auto& r : std::get<hub::Rows>(slots)) {
        auto& sum = stations[text(r[0])];
        if (sum.name.empty() && sum.attempts == 0)
            order.push_back(text(r[0]));
        sum.name = text(r[1]);
        sum.failed += number(r[3]);
        sum.attempts += number(r[4]);
        sum.labelled += number(r[5]);
    }
    std::map<std::string, std::pair<long, long>> labels;  // first attempts, of them updated
    for (const auto& r : std::get<hub::Rows>(firstPass))
        labels[text(r[0])] = {number(r[1]), number(r[2])};
    for (const auto& id : order) {
        const StationSum& sum = stations[id];
        const bool byLabel = sum.labelled > 0;
        const auto [count, passed]
            = byLabel ? labels[id] : std::pair<long, long>{sum.attempts, sum.attempts - sum.failed};
        out["first_pass"].push_back({{"station_id", id},
                                     {"station", sum.name},
                                     {"by", byLabel ? "label" : "attempt"},
                                     {"count", count},
                                     {"first_pass", passed}});
    }
    // Each slot against the pooled other slots of its station.
    for (const auto& r : std::get<hub::Rows>(slots)) {
        const long stationFailed = stations[text(r[0])].failed;
        const long stationAttempts = stations[text(r[0])].attempts;
        const long failed = number(r[3]);
        const long attempts = number(r[4]);
        if (attempts == stationAttempts)
            continue;  // a station of one slot has nothing to compare it with
        const double p = fisherOneSided(failed, attempts, stationFailed - failed, stationAttempts - attempts);
        if (p < kOutlierThreshold)
            out["outliers"].push_back({{"station_id", text(r[0])},
                                       {"station", text(r[1])},
                                       {"slot", text(r[2])},
                                       {"failed", failed},
                                       {"attempts", attempts},
                                       {"others_failed", stationFailed - failed},
                                       {"others_attempts", stationAttempts - attempts},
                                       {"p", p}});
    }
    return out;
}

}  // namespace korv::view
