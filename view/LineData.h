#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "hub/Database.h"

namespace korv::view {

// What the page asks of the database. Every statement only reads, and every
// value it carries is a parameter.

// "The line now": each station (by its id) with its name, its last
// record's time and whether it has been silent for longer than
// silentMinutes, today's updated and failed counts, and each slot's last
// result.
std::variant<nlohmann::json, hub::DbError> lineNow(hub::Connection& db, int silentMinutes);

// Each station's name, by its id, as its latest record names it.
std::variant<std::map<std::string, std::string>, hub::DbError> stationNames(hub::Connection& db);

// A selection of the history; an empty field does not narrow it. Times
// are any text PostgreSQL reads as a timestamptz ("2026-12-14 06:00+03").
// The result "failed" stands for every result but "updated" and
// "no-label".
struct HistoryQuery {
    std::string label;
    std::string stationId;
    std::string slot;
    std::string from;  // inclusive
    std::string to;    // exclusive
    std::string result;
};

// At most kHistoryLimit attempts in time order, each with every field of
// its record: the columns of recordFields() and attempt_id, station_id.
inline constexpr int kHistoryLimit = 5000;
std::variant<hub::Rows, hub::DbError> history(hub::Connection& db, const HistoryQuery& query);
// The names of a history row's values, in their order: a record's fields.
const std::vector<std::string>& historyColumns();

// The rows as JSON: {"columns": [...], "rows": [[...], ...]}.
nlohmann::json historyJson(const hub::Rows& rows);
// The rows as a station writes its CSV file: the byte order mark, the
// header, a row for each attempt.
std::string historyCsv(const hub::Rows& rows);

}  // namespace korv::view
