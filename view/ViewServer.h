#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "view/ViewSettings.h"

namespace korv::view {

// The page and its endpoints over HTTP:
//   /             the page (?lang=en or ?lang=ru, else by Accept-Language)
//   /view.js      its script, /view.css its style
//   /api/now      the line now, as JSON
//   /api/history  a selection of the history (label, station, slot, from,
//                 to, result), as JSON
//   /export.csv   the same selection as the stations' CSV
//   /api/yield    yield by hour, shift or day (by=), first-pass yield, the
//                 failures' Pareto and the jig outliers over from..to
// Threads: httplib answers each request on a thread of its pool; each
// request opens its own read-only connection, so they share nothing but the
// settings, which no one changes.
class ViewServer {
public:
    explicit ViewServer(ViewSettings settings);

    // Takes the settings' address and port (any free one for port 0): the
    // port, or none when it cannot.
    std::optional<int> bind();
    // Answers until stop(); false when it could not.
    bool serve();
    void stop();

private:
    ViewSettings settings_;
    httplib::Server server_;
};

}  // namespace korv::view
