#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "hub/Database.h"

namespace korv::view {

// How the yield is counted over a time range (from inclusive, today's
// start when empty; to exclusive, no bound when empty; any text PostgreSQL
// reads as a timestamptz), of one station or one slot when they are given.
// "no-label" attempts count neither way.
struct YieldQuery {
    std::string from;
    std::string to;
    std::string stationId;
    std::string slot;
    enum class By { Hour, Shift, Day } by = By::Day;
    std::vector<int> shiftStarts;  // minutes after midnight, in order
};

// {"from", "to": the range counted, as the line's clock reads ("to" empty
//      when open),
//  "periods": [{station_id, station, slot, period, updated, failed}...],
//  "station_periods": [{station_id, station, period, updated, failed}...],
//  "line_periods": [{period, updated, failed}...]: all that was chosen,
//  "first_pass": [{station_id, station, by, count, first_pass}...]: at a
//      station that scans labels ("by": "label"), the labels whose first
//      attempt ever was in the range and at the station, and how many of
//      those were updated at it; at one that does not ("by": "attempt"),
//      its attempts and how many were updated,
//  "outliers": [{station_id, station, slot, failed, attempts,
//      others_failed, others_attempts, p}...]: the slots whose failures
//      stand out (JigOutlier.h)}
std::variant<nlohmann::json, hub::DbError> lineYield(hub::Connection& db, const YieldQuery& query);

// The failures of the same choice by their result, most first (the way it
// is counted, "by", aside): {"pareto": [{result, count}...]}.
std::variant<nlohmann::json, hub::DbError> failurePareto(hub::Connection& db, const YieldQuery& query);

}  // namespace korv::view
