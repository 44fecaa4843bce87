#include "view/LineYield.h"

#include <charconv>
#include <map>

#include "view/JigOutlier.h"

namespace korv::view {
namespace {

// The attempts of the range that count, each with its period's start.
// $1 from, $2 to, $3 the shifts' starts ("{360,840,1320}"), $4 the
// grouping. A time before the first shift's start belongs to the day
// before's last shift.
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
    WHERE result <> 'no-label' AND ($1::timestamptz IS NULL OR time >= $1) AND ($2::timestamptz IS NULL OR time < $2)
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
    const hub::Params params{given(q.from), given(q.to), starts, std::string(by)};

    const auto periods = db.query(std::string(kCounted)
                                      + "SELECT station_id, (array_agg(station ORDER BY time DESC))[1], slot, "
                                        "to_char(period, 'YYYY-MM-DD HH24:MI'), "
                                        "count(*) FILTER (WHERE result = 'updated'), "
                                        "count(*) FILTER (WHERE result <> 'updated') "
                                        "FROM counted GROUP BY station_id, slot, period ORDER BY 2, 1, 3, 4",
                                  params);
    if (const auto* e = std::get_if<hub::DbError>(&periods))
        return *e;
    const auto firstPass
        = db.query(std::string(kCounted)
                       + ", first AS (SELECT DISTINCT ON (label) station_id, station, result FROM counted "
                         "WHERE label <> '' ORDER BY label, time) "
                         "SELECT station_id, (array_agg(station))[1], count(*), "
                         "count(*) FILTER (WHERE result = 'updated') FROM first GROUP BY station_id ORDER BY 2, 1",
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
                                      "count(*) FILTER (WHERE result <> 'updated'), count(*) "
                                      "FROM counted GROUP BY station_id, slot ORDER BY 1, 3",
                                params);
    if (const auto* e = std::get_if<hub::DbError>(&slots))
        return *e;

    nlohmann::json out{{"periods", nlohmann::json::array()},
                       {"first_pass", nlohmann::json::array()},
                       {"pareto", nlohmann::json::array()},
                       {"outliers", nlohmann::json::array()}};
    for (const auto& r : std::get<hub::Rows>(periods))
        out["periods"].push_back({{"station_id", text(r[0])},
                                  {"station", text(r[1])},
                                  {"slot", text(r[2])},
                                  {"period", text(r[3])},
                                  {"updated", number(r[4])},
                                  {"failed", number(r[5])}});
    for (const auto& r : std::get<hub::Rows>(firstPass))
        out["first_pass"].push_back({{"station_id", text(r[0])},
                                     {"station", text(r[1])},
                                     {"labels", number(r[2])},
                                     {"first_pass", number(r[3])}});
    for (const auto& r : std::get<hub::Rows>(pareto))
        out["pareto"].push_back({{"result", text(r[0])}, {"count", number(r[1])}});
    // Each slot against the pooled other slots of its station.
    std::map<std::string, std::pair<long, long>> stations;  // failed, attempts
    for (const auto& r : std::get<hub::Rows>(slots)) {
        stations[text(r[0])].first += number(r[3]);
        stations[text(r[0])].second += number(r[4]);
    }
    for (const auto& r : std::get<hub::Rows>(slots)) {
        const auto& [stationFailed, stationAttempts] = stations[text(r[0])];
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
