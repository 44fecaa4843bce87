#include "view/LineYield.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "text/CountingOrder.h"
#include "view/DbValue.h"
#include "view/JigOutlier.h"
#include "view/LineData.h"

namespace korv::view {
namespace {

// The range's attempts that count, by station, slot, result and the stretch
// of the line's clock they fall in. $1 from, $2 to, $3 the stretches'
// length in minutes (a day, an hour, or less when a shift starts within one), $4
// the station, $5 the slot. The stretches within a day are laid from a
// midnight of the line's clock, so each is a whole part of one of its
// hours, and each attempt costs arithmetic only; a stretch's time is read
// once. A month by day is grouped into its days at once: fewer groups.
constexpr const char* kStretches = R"sql(
SELECT station_id, slot, to_char(stretch, 'YYYY-MM-DD HH24:MI'), result, n, labelled FROM (
    SELECT station_id, slot, result,
        CASE $3::int WHEN 1440 THEN date_trunc('day', time)
            ELSE date_bin(make_interval(mins => $3::int), time, date_trunc('day', coalesce($1::timestamptz, now())))
        END AS stretch,
        count(*) AS n, count(*) FILTER (WHERE label <> '') AS labelled
    FROM attempts
    WHERE result <> 'no-label' AND time >= coalesce($1::timestamptz, date_trunc('day', now()))
        AND ($2::timestamptz IS NULL OR time < $2)
        AND ($4::text IS NULL OR station_id = $4) AND ($5::text IS NULL OR slot = $5)
    GROUP BY station_id, slot, result, stretch) stretches)sql";

// The length of the stretches every period is made of: a day of the
// line's clock (1440, however long its day is when the clock is put
// forward or back) when the periods are days; else an hour, or the
// greatest part of it that each shift's start falls on the edge of.
int stretchMinutes(const YieldQuery& q)
{
    if (q.by == YieldQuery::By::Day)
        return 24 * 60;
    int minutes = 60;
    if (q.by == YieldQuery::By::Shift) {
        for (const int start : q.shiftStarts)
            minutes = std::gcd(minutes, start % 60);
    }
    return minutes;
}

// The period of a stretch that begins at "YYYY-MM-DD HH:MM" of the line's
// clock, in that form. A time before the first shift's start belongs to
// the day before's last shift.
std::string periodOf(std::string_view stretch, const YieldQuery& q)
{
    int values[5] = {};
    const char* at = stretch.data();
    const char* end = at + stretch.size();
    for (int& value : values) {
        at = std::from_chars(at, end, value).ptr;
        if (at != end)
            ++at;  // '-', ' ' or ':'
    }
    using namespace std::chrono;
    year_month_day date{year(values[0]), month(static_cast<unsigned>(values[1])),
                        day(static_cast<unsigned>(values[2]))};
    int minute = 0;
    switch (q.by) {
    case YieldQuery::By::Hour:
        minute = values[3] * 60;
        break;
    case YieldQuery::By::Day:
        break;
    case YieldQuery::By::Shift: {
        const int ofDay = values[3] * 60 + values[4];
        const auto after = std::upper_bound(q.shiftStarts.begin(), q.shiftStarts.end(), ofDay);
        if (after == q.shiftStarts.begin()) {
            date = year_month_day(sys_days(date) - days(1));
            minute = q.shiftStarts.empty() ? 0 : q.shiftStarts.back();
        } else {
            minute = *(after - 1);
        }
        break;
    }
    }
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), minute / 60,
                                minute % 60);
    return {text, static_cast<std::size_t>(n)};
}

// The rows of the range, station and slot chosen ($1 to $4 of chosen()):
// from today's start when no start is given.
constexpr const char* kChosen
    = "time >= coalesce($1::timestamptz, date_trunc('day', now())) AND ($2::timestamptz IS NULL OR time < $2) "
      "AND ($3::text IS NULL OR station_id = $3) AND ($4::text IS NULL OR slot = $4)";

hub::Params chosen(const YieldQuery& q)
{
    return {given(q.from), given(q.to), given(q.stationId), given(q.slot)};
}

// By station (its name, then its id), slot, then period.
bool inCountingOrder(const nlohmann::json& a, const nlohmann::json& b)
{
    const auto textOf = [](const nlohmann::json& j, const char* key) {
        return j.contains(key) ? j[key].get<std::string>() : std::string();
    };
    for (const char* key : {"station", "station_id", "slot"}) {
        const std::string x = textOf(a, key);
        const std::string y = textOf(b, key);
        if (countingLess(x, y))
            return true;
        if (countingLess(y, x))
            return false;
    }
    return textOf(a, "period") < textOf(b, "period");
}

}  // namespace

std::variant<nlohmann::json, hub::DbError> lineYield(hub::Connection& db, const YieldQuery& q)
{
    const auto range = db.query("SELECT to_char(coalesce($1::timestamptz, date_trunc('day', now())), "
                                "'YYYY-MM-DD HH24:MI'), to_char($2::timestamptz, 'YYYY-MM-DD HH24:MI')",
                                {given(q.from), given(q.to)});
    if (const auto* e = std::get_if<hub::DbError>(&range))
        return *e;
    // The range's attempts counted once, by slot, period and result: every
    // figure below is a sum of these.
    const auto groups = db.query(
        kStretches, {given(q.from), given(q.to), std::to_string(stretchMinutes(q)), given(q.stationId), given(q.slot)});
    if (const auto* e = std::get_if<hub::DbError>(&groups))
        return *e;
    // The labels whose first attempt ever was in the range, where it was.
    const auto firstPass = db.query(
        std::string("SELECT station_id, count(*), count(*) FILTER (WHERE result = 'updated') FROM label_firsts "
                    "WHERE ")
            + kChosen + " GROUP BY station_id",
        chosen(q));
    if (const auto* e = std::get_if<hub::DbError>(&firstPass))
        return *e;
    const auto names = stationNames(db);
    if (const auto* e = std::get_if<hub::DbError>(&names))
        return *e;
    const auto& nameOf = std::get<std::map<std::string, std::string>>(names);
    const auto name = [&nameOf](const std::string& id) {
        const auto found = nameOf.find(id);
        return found != nameOf.end() ? found->second : id;
    };

    struct Counts {
        long long updated = 0;
        long long failed = 0;
        long long labelled = 0;
    };
    std::map<std::tuple<std::string, std::string, std::string>, Counts> slotPeriods;  // station, slot, period
    std::map<std::pair<std::string, std::string>, Counts> stationPeriods;             // station, period
    std::map<std::string, Counts> linePeriods;
    std::map<std::pair<std::string, std::string>, Counts> slots;  // station, slot
    std::map<std::string, Counts> stations;
    std::unordered_map<std::string, std::string> periods;  // by stretch: a month has hundreds, not rows' worth
    for (const auto& r : std::get<hub::Rows>(groups)) {
        const std::string id = text(r[0]);
        const std::string slot = text(r[1]);
        auto [known, added] = periods.try_emplace(text(r[2]));
        if (added)
            known->second = periodOf(known->first, q);
        const std::string& period = known->second;
        const std::string result = text(r[3]);
        const long long n = number(r[4]);
        const long long labelled = number(r[5]);
        for (Counts* c : {&slotPeriods[{id, slot, period}], &stationPeriods[{id, period}], &linePeriods[period],
                          &slots[{id, slot}], &stations[id]}) {
            (result == "updated" ? c->updated : c->failed) += n;
            c->labelled += labelled;
        }
    }

    const auto& rangeRow = std::get<hub::Rows>(range).at(0);
    nlohmann::json out{{"from", text(rangeRow[0])},
                       {"to", text(rangeRow[1])},
                       {"periods", nlohmann::json::array()},
                       {"station_periods", nlohmann::json::array()},
                       {"line_periods", nlohmann::json::array()},
                       {"first_pass", nlohmann::json::array()},
                       {"outliers", nlohmann::json::array()}};
    for (const auto& [key, c] : slotPeriods) {
        const auto& [id, slot, period] = key;
        out["periods"].push_back({{"station_id", id},
                                  {"station", name(id)},
                                  {"slot", slot},
                                  {"period", period},
                                  {"updated", c.updated},
                                  {"failed", c.failed}});
    }
    for (const auto& [key, c] : stationPeriods)
        out["station_periods"].push_back({{"station_id", key.first},
                                          {"station", name(key.first)},
                                          {"period", key.second},
                                          {"updated", c.updated},
                                          {"failed", c.failed}});
    for (const auto& [period, c] : linePeriods)
        out["line_periods"].push_back({{"period", period}, {"updated", c.updated}, {"failed", c.failed}});

    std::map<std::string, std::pair<long long, long long>> labels;  // first attempts, of them updated
    for (const auto& r : std::get<hub::Rows>(firstPass))
        labels[text(r[0])] = {number(r[1]), number(r[2])};
    for (const auto& [id, c] : stations) {
        const bool byLabel = c.labelled > 0;
        const auto [count, passed]
            = byLabel ? labels[id] : std::pair<long long, long long>{c.updated + c.failed, c.updated};
        out["first_pass"].push_back({{"station_id", id},
                                     {"station", name(id)},
                                     {"by", byLabel ? "label" : "attempt"},
                                     {"count", count},
                                     {"first_pass", passed}});
    }
    // Each slot against the pooled other slots of its station.
    for (const auto& [key, c] : slots) {
        const Counts& station = stations[key.first];
        const long long attempts = c.updated + c.failed;
        const long long stationAttempts = station.updated + station.failed;
        if (attempts == stationAttempts)
            continue;  // a station of one slot has nothing to compare it with
        const double p = fisherOneSided(c.failed, attempts, station.failed - c.failed, stationAttempts - attempts);
        if (p < kOutlierThreshold)
            out["outliers"].push_back({{"station_id", key.first},
                                       {"station", name(key.first)},
                                       {"slot", key.second},
                                       {"failed", c.failed},
                                       {"attempts", attempts},
                                       {"others_failed", station.failed - c.failed},
                                       {"others_attempts", stationAttempts - attempts},
                                       {"p", p}});
    }
    // Stations and slots as a person orders their names ("Стенд 2" before
    // "Стенд 10"), each station's periods in time.
    for (const char* list : {"periods", "station_periods", "first_pass", "outliers"})
        std::stable_sort(out[list].begin(), out[list].end(), inCountingOrder);
    return out;
}

std::variant<nlohmann::json, hub::DbError> failurePareto(hub::Connection& db, const YieldQuery& q)
{
    // Read from the index by time alone: a month of a busy line in a
    // fraction of a second.
    const auto rows
        = db.query(std::string("SELECT result, count(*) FROM attempts WHERE result NOT IN ('updated', 'no-label') AND ")
                       + kChosen + " GROUP BY result ORDER BY 2 DESC, 1",
                   chosen(q));
    if (const auto* e = std::get_if<hub::DbError>(&rows))
        return *e;
    nlohmann::json out{{"pareto", nlohmann::json::array()}};
    for (const auto& r : std::get<hub::Rows>(rows))
        out["pareto"].push_back({{"result", text(r[0])}, {"count", number(r[1])}});
    return out;
}

}  // namespace korv::view
