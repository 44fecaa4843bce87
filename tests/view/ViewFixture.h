#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <thread>

#include "hub/HubFixture.h"
#include "support/WaitFor.h"
#include "view/ViewServer.h"

namespace korv::test {

// Words nobody vouches for: markup and script, quotes, the CSV's
// separator, control characters.
inline const std::vector<std::string> kHostile{"<script>document.title='pwned'</script>",
                                               "<img src=x onerror=\"document.title='pwned'\">", "a;b;\"c\"\td",
                                               std::string("\x01\x1B[31m\x7F", 5), "' OR 1=1 --"};

class ViewTest : public HubTest {
protected:
    void TearDown() override
    {
        if (server_) {
            server_->stop();
            thread_.join();
        }
        HubTest::TearDown();
    }

    // The page served on this test's database, on a free port of 127.0.0.1,
    // with settings adjusted as the test needs.
    void startView(const std::function<void(view::ViewSettings&)>& adjust = {})
    {
        view::ViewSettings settings;
        settings.database = conninfo();
        settings.port = 0;
        if (adjust)
            adjust(settings);
        server_ = std::make_unique<view::ViewServer>(settings);
        const auto port = server_->bind();
        ASSERT_TRUE(port);
        thread_ = std::thread([this] { server_->serve(); });
        port_ = *port;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
        ASSERT_TRUE(waitFor([this] { return static_cast<bool>(client_->Get("/view.css")); }));
    }

    httplib::Result get(const std::string& path, const httplib::Headers& headers = {})
    {
        auto result = client_->Get(path, headers);
        EXPECT_TRUE(result) << path;
        return result;
    }

    // Records as the station writes them, loaded by the loader.
    void load(const std::vector<records::Record>& records)
    {
        write(records);
        const Ran ran = loadOnce();
        ASSERT_EQ(ran.status, 0) << ran.err;
    }

    // Records as the station writes them, not loaded yet.
    void write(const std::vector<records::Record>& records)
    {
        for (const auto& r : records)
            append(records_ / (r.station + " 2026-12.jsonl"), records::recordJsonLine(r));
    }

    // A record of station's slot at a time of 2026-12-10 (UTC), with its result.
    static records::Record attemptAt(int n, const std::string& station, const std::string& slot,
                                     const std::string& time, const std::string& result, const std::string& label = "")
    {
        records::Record r = sample(n, station, slot);
        r.time = "2026-12-10T" + time + ":00+00:00";
        r.result = result;
        r.reason = result == "updated" ? "" : "a reason";
        r.label = label;
        return r;
    }

    // A day of two stations, as YieldFirstPassParetoAndTheJigThatStandsOut
    // counts it. Its hours and shifts are UTC's: the connections' time zone
    // (PGTZ) is set to it.
    std::vector<records::Record> yieldRecords()
    {
        EXPECT_EQ(::setenv("PGTZ", "UTC", 1), 0);
        std::vector<records::Record> written;
        // Station A: slot 1 fails 12 of 40, slots 2 and 3 once each.
        for (int i = 0; i < 40; ++i) {
            const std::string time = "10:" + two(i);
            written.push_back(attemptAt(i, "A", "1", time, i < 12 ? "no-answer" : "updated"));
            written.push_back(attemptAt(100 + i, "A", "2", time, i == 0 ? "wrong-device" : "updated"));
            written.push_back(attemptAt(200 + i, "A", "3", time, i == 1 ? "wrong-device" : "updated"));
        }
        // Station B: label L1 fails at first, L2 is updated at once; across
        // the shifts' edges (06:00, 22:00).
        written.push_back(attemptAt(300, "B", "1", "05:59", "checksum", "L1"));
        written.push_back(attemptAt(301, "B", "1", "06:00", "updated", "L1"));
        written.push_back(attemptAt(302, "B", "1", "22:30", "updated", "L2"));
        written.push_back(attemptAt(303, "B", "1", "22:31", "no-label"));
        return written;
    }

    std::vector<records::Record> hostileRecords()
    {
        std::vector<records::Record> written;
        for (std::size_t i = 0; i < kHostile.size(); ++i) {
            // Two stations, each named with markup.
            records::Record r = sample(static_cast<int>(i) * 60, "Стенд " + kHostile[i % 2], "1");
            r.identity = kHostile[i] + " \xCA\xEE\xF0\xE2";
            r.model = kHostile[(i + 1) % kHostile.size()];
            r.version = kHostile[(i + 2) % kHostile.size()];
            r.label = "ЯЧ-" + std::to_string(i) + kHostile[(i + 3) % kHostile.size()];
            r.operator_ = "Иванова И. И.";
            r.workOrder = kHostile[(i + 4) % kHostile.size()];
            written.push_back(r);
        }
        return written;
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    std::unique_ptr<view::ViewServer> server_;
    int port_ = 0;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace korv::test
