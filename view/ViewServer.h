#pragma once

#include <httplib.h>

#include <mutex>
#include <optional>
#include <string>

#include "hub/Database.h"
#include "view/ConnectionPool.h"
#include "view/SharedAnswer.h"
#include "view/ViewSettings.h"

namespace korv::view {

// The page and its endpoints over HTTP:
//   /             the page (?lang=en or ?lang=ru, else by Accept-Language)
//   /view.js      its script, /view.css its style
//   /api/now      the line now, as JSON
//   /api/history  a selection of the history (label, station, slot, from,
//                 to, result), as JSON
//   /export.csv   the same selection as the stations' CSV
//   /api/yield    yield by hour, shift or day (by=) of a station or slot
//                 (station=, slot=), first-pass yield and the jig outliers
//                 over from..to
//   /api/pareto   the failures of the same choice by result
// Only to a Host that names this server (HostCheck.h).
// Threads: httplib answers each request on a thread of its pool. They share
// the pool of connections and the answers shared between pages, each
// guarded by its own lock, and the settings, which no one changes.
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
    // The database's answer to one request: a fact, or its failure as the
    // browser is told it (the server's own words go to the log).
    template <typename Ask> Answer ask(const std::string& language, Ask&& asking);
    void noteDatabase(const hub::DbError* failure);

    ViewSettings settings_;
    ConnectionPool pool_;
    SharedAnswers now_;
    SharedAnswers yield_;
    std::mutex healthMutex_;
    std::string lastFailure_;  // logged; empty while the database answers
    httplib::Server server_;
};

}  // namespace korv::view
