/*
 * Builds the page's answers from the attempts table. lineNow gives the current state of each
 * station and slot, stationNames maps ids to names, and history gives a filtered selection in time
 * order, which historyJson and historyCsv render. kFailed is the one text that lineNow's today
 * counts and history's "failed" filter both insert, so the two agree on what a failure is.
 * historyCsv reads history's columns by position.
 */
#include "view/LineData.h"

#include <algorithm>
#include <charconv>

#include "records/Record.h"
#include "text/CountingOrder.h"
#include "text/Encodings.h"
#include "view/DbValue.h"

namespace korv::view {
namespace {

// Neither a success nor a failure: the device was never asked.
constexpr const char* kFailed = "result NOT IN ('updated', 'no-label')";

// A device's word from the database (UTF-8) back in Windows-1251, as a
// Record keeps it; a character that code page lacks cannot have come from
// a device, and the word is kept as it is.
std::string deviceWord(const std::string& utf8)
{
    return utf8ToCp1251(utf8).value_or(utf8);
}

}  // namespace

// silentMinutes is a parameter cast to int. "Today" starts at midnight in the session's time zone,
// since date_trunc('day', now()) uses it. The silent column is a PostgreSQL boolean, which arrives
// as the text "t" or "f".
std::variant<nlohmann::json, hub::DbError> lineNow(hub::Connection& db, int silentMinutes)
{
    // Each station's and each slot's latest row is found by walking the
    // indexes from one station (or slot) to the next: a year of a line's
    // records is read a few rows a station, not whole.
    const auto stations = db.query(std::string(R"sql(
WITH RECURSIVE ids AS (
    (SELECT station_id FROM attempts ORDER BY station_id LIMIT 1)
    UNION ALL
    SELECT (SELECT a.station_id FROM attempts a WHERE a.station_id > ids.station_id ORDER BY a.station_id LIMIT 1)
    FROM ids WHERE ids.station_id IS NOT NULL
), today AS (
    SELECT station_id, count(*) FILTER (WHERE result = 'updated') AS updated,
        count(*) FILTER (WHERE )sql") + kFailed
                                       + R"sql() AS failed
    FROM attempts WHERE time >= date_trunc('day', now()) GROUP BY station_id
)
SELECT ids.station_id, latest.station, latest.time_text, now() - latest.time > make_interval(mins => $1::int),
    coalesce(today.updated, 0), coalesce(today.failed, 0)
FROM ids
CROSS JOIN LATERAL (SELECT station, time_text, time FROM attempts a WHERE a.station_id = ids.station_id
                    ORDER BY time DESC LIMIT 1) latest
LEFT JOIN today ON today.station_id = ids.station_id
WHERE ids.station_id IS NOT NULL ORDER BY 2, 1)sql",
                                   {std::to_string(silentMinutes)});
    if (const auto* e = std::get_if<hub::DbError>(&stations))
        return *e;
    // The same index walk, over (station_id, slot) pairs by row comparison; each pair's latest row
    // gives its result and time.
    const auto slots = db.query(R"sql(
WITH RECURSIVE slots AS (
    (SELECT station_id, slot FROM attempts ORDER BY station_id, slot LIMIT 1)
    UNION ALL
    SELECT next.station_id, next.slot FROM slots
    CROSS JOIN LATERAL (SELECT a.station_id, a.slot FROM attempts a
                        WHERE (a.station_id, a.slot) > (slots.station_id, slots.slot)
                        ORDER BY a.station_id, a.slot LIMIT 1) next
)
SELECT slots.station_id, slots.slot, latest.result, latest.time_text FROM slots
CROSS JOIN LATERAL (SELECT result, time_text FROM attempts a WHERE a.station_id = slots.station_id
                    AND a.slot = slots.slot ORDER BY time DESC LIMIT 1) latest
ORDER BY 1, 2)sql");
    if (const auto* e = std::get_if<hub::DbError>(&slots))
        return *e;
    nlohmann::json out = nlohmann::json::array();
    for (const auto& row : std::get<hub::Rows>(stations)) {
        nlohmann::json station{{"id", text(row[0])},
                               {"name", text(row[1])},
                               {"last", text(row[2])},
                               {"silent", text(row[3]) == "t"},
                               {"updated", number(row[4])},
                               {"failed", number(row[5])},
                               {"slots", nlohmann::json::array()}};
        // Each station scans every slot row and keeps those whose station id equals its own.
        for (const auto& slot : std::get<hub::Rows>(slots)) {
            if (slot[0] == row[0])
                station["slots"].push_back(
                    {{"slot", text(slot[1])}, {"result", text(slot[2])}, {"time", text(slot[3])}});
        }
        std::sort(station["slots"].begin(), station["slots"].end(), [](const auto& a, const auto& b) {
            return countingLess(a["slot"].template get<std::string>(), b["slot"].template get<std::string>());
        });
        out.push_back(std::move(station));
    }
    // stable_sort keeps stations whose names compare equal in the query's order, which is by name
    // and then by id.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return countingLess(a["name"].template get<std::string>(), b["name"].template get<std::string>());
    });
    return nlohmann::json{{"stations", std::move(out)}};
}

std::variant<std::map<std::string, std::string>, hub::DbError> stationNames(hub::Connection& db)
{
    // The same walk over distinct station ids as lineNow's; each id takes the name from its latest
    // row, so renaming a station renames all its history.
    const auto rows = db.query(R"sql(
WITH RECURSIVE ids AS (
    (SELECT station_id FROM attempts ORDER BY station_id LIMIT 1)
    UNION ALL
    SELECT (SELECT a.station_id FROM attempts a WHERE a.station_id > ids.station_id ORDER BY a.station_id LIMIT 1)
    FROM ids WHERE ids.station_id IS NOT NULL
)
SELECT station_id, (SELECT station FROM attempts a WHERE a.station_id = ids.station_id ORDER BY time DESC LIMIT 1)
FROM ids WHERE station_id IS NOT NULL)sql");
    if (const auto* e = std::get_if<hub::DbError>(&rows))
        return *e;
    std::map<std::string, std::string> names;
    for (const auto& row : std::get<hub::Rows>(rows))
        names[text(row[0])] = text(row[1]);
    return names;
}

const std::vector<std::string>& historyColumns()
{
    return records::recordFields();
}

// Each filter reads "$n IS NULL OR ...", so given() turning an empty field into NULL drops that
// condition. PostgreSQL's casts parse the from and to texts. Ordering by attempt_id after time
// makes the cut at kHistoryLimit the same on every call when attempts share an instant.
std::variant<hub::Rows, hub::DbError> history(hub::Connection& db, const HistoryQuery& q)
{
    // The record's "time" is the station's own text of it; the column
    // "time" is the instant, which the selection compares.
    return db.query(std::string("SELECT time_text, station, slot, port, path, usb_id, serial_number, socket, "
                                "identity, model, version, image, image_sha256, result, reason, blocks, seconds, "
                                "label, operator, work_order, attempt_id, station_id FROM attempts "
                                "WHERE ($1::text IS NULL OR label = $1) AND ($2::text IS NULL OR station_id = $2) "
                                "AND ($3::text IS NULL OR slot = $3) AND ($4::timestamptz IS NULL OR time >= $4) "
                                "AND ($5::timestamptz IS NULL OR time < $5) "
                                "AND ($6::text IS NULL OR result = $6 OR ($6 = 'failed' AND ")
                        + kFailed + ")) ORDER BY time, attempt_id LIMIT " + std::to_string(kHistoryLimit),
                    {given(q.label), given(q.stationId), given(q.slot), given(q.from), given(q.to), given(q.result)});
}

nlohmann::json historyJson(const hub::Rows& rows)
{
    nlohmann::json out{{"columns", historyColumns()}, {"rows", nlohmann::json::array()}};
    for (const auto& row : rows) {
        nlohmann::json values = nlohmann::json::array();
        // Every value becomes a string, NULL as empty, so counts such as blocks arrive as text in
        // the JSON.
        for (const auto& value : row)
            values.push_back(text(value));
        out["rows"].push_back(std::move(values));
    }
    return out;
}

std::string historyCsv(const hub::Rows& rows)
{
    std::string out = std::string(records::kUtf8Bom) + records::csvHeader();
    for (const auto& row : rows) {
        records::Record r;
        std::size_t i = 0;
        // Fields are read in the order of history's SELECT list: fifteen texts from time_text to
        // reason, then blocks and seconds, then five more texts. A change to that list must be
        // made here too.
        for (std::string* field : {&r.time, &r.station, &r.slot, &r.port, &r.path, &r.usbId, &r.serialNumber, &r.socket,
                                   &r.identity, &r.model, &r.version, &r.image, &r.imageSha256, &r.result, &r.reason})
            *field = text(row[i++]);
        // Only these three device texts are turned back from UTF-8.
        r.identity = deviceWord(r.identity);
        r.model = deviceWord(r.model);
        r.version = deviceWord(r.version);
        // A NULL blocks becomes 0.
        r.blocks = static_cast<int>(number(row[i++]));
        const std::string seconds = text(row[i++]);
        // Text that does not parse leaves r.seconds as the Record was built.
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), r.seconds);
        for (std::string* field : {&r.label, &r.operator_, &r.workOrder, &r.attemptId, &r.stationId})
            *field = text(row[i++]);
        out += records::csvRow(r);
    }
    return out;
}

}  // namespace korv::view
