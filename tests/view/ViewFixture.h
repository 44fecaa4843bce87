#pragma once

#include <httplib.h>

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

    // The page served on this test's database, on a free port of 127.0.0.1.
    void startView()
    {
        view::ViewSettings settings;
        settings.database = conninfo();
        settings.port = 0;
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
