#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

#include "hub/Database.h"

namespace korv::view {

// How the yield is counted over a time range (from inclusive, to
// exclusive, either empty for no bound; any text PostgreSQL reads as a
// timestamptz). "no-label" attempts count neither way.
struct YieldQuery {
    std::string from;
    std::string to;
    enum class By { Hour, Shift, Day } by = By::Day;
    std::vector<int> shiftStarts;  // minutes after midnight, in order
};

// {"periods": [{station_id, station, slot, period, updated, failed}...],
//  "first_pass": [{station_id, station, labels, first_pass}...]: of the
//      labels whose first attempt in the range was at the station, how many
//      were updated at it,
//  "pareto": [{result, count}...], most first,
//  "outliers": [{station_id, station, slot, failed, attempts,
//      others_failed, others_attempts, p}...]: the slots whose failures
//      stand out (JigOutlier.h)}
std::variant<nlohmann::json, hub::DbError> lineYield(hub::Connection& db, const YieldQuery& query);

}  // namespace korv::view
