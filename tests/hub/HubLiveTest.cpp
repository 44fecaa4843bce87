// The loader running beside stations that write: records in as they come,
// a database that goes away and comes back, stations that come and go.

#include <csignal>
#include <thread>

#include "HubFixture.h"
#include "support/WaitFor.h"

namespace korv::test {
namespace {

using namespace std::chrono_literals;

TEST_F(HubTest, RecordsComeInAsStationsWriteThem)
{
    Process hub(KORV_HUB, hubArgs(), {"LANGUAGE=", "LC_ALL=C"});
    ASSERT_TRUE(hub.started());
    ASSERT_TRUE(waitFor([&] { return count() == 0; }, 60s)) << "the loader made no tables";
    int written = 0;
    auto write = [&](const fs::path& file, int n) {
        for (int i = 0; i < n; ++i)
            append(file, records::recordJsonLine(sample(written++, file.parent_path().filename().string())));
    };
    // A file that grows, a new month, a new station in a folder of its own,
    // a line written in two pieces.
    write(records_ / "s1" / "s1 2026-12.jsonl", 10);
    EXPECT_TRUE(waitFor([&] { return count() == written; })) << count();
    write(records_ / "s1" / "s1 2026-12.jsonl", 5);
    EXPECT_TRUE(waitFor([&] { return count() == written; })) << count();
    write(records_ / "s1" / "s1 2027-01.jsonl", 3);
    write(records_ / "s2" / "deeper" / "s2 2026-12.jsonl", 4);
    EXPECT_TRUE(waitFor([&] { return count() == written; })) << count();
    const std::string line = records::recordJsonLine(sample(written++, "s3"));
    append(records_ / "s3 2026-12.jsonl", line.substr(0, 40));
    append(records_ / "s3 2026-12.jsonl", line.substr(40));
    EXPECT_TRUE(waitFor([&] { return count() == written; })) << count();

    // A station's folder taken away: what it had stays, the rest goes on.
    fs::remove_all(records_ / "s2");
    write(records_ / "s1" / "s1 2027-01.jsonl", 2);
    EXPECT_TRUE(waitFor([&] { return count() == written; })) << count();
    EXPECT_EQ(count("rejected_lines"), 0);

    hub.signal(SIGTERM);
    EXPECT_EQ(hub.wait(30s), 0) << hub.err();
}

TEST_F(HubTest, StationsThatShareANameAreToldApart)
{
    records::Record first = sample(1, "Стенд 1");
    records::Record second = sample(2, "Стенд 1");
    first.stationId = "5a0c6c5e-2f43-4b7e-9a3d-1d2b3c4d5e6f";
    second.stationId = "8e1f0d7a-6b5c-4d3e-8f2a-9b8c7d6e5f40";
    append(records_ / "line A" / "Стенд 1 2026-12.jsonl", records::recordJsonLine(first));
    append(records_ / "line B" / "Стенд 1 2026-12.jsonl", records::recordJsonLine(second));
    // Older records without a station id: told apart by their folders.
    records::Record third = sample(3, "Стенд 1");
    records::Record fourth = sample(4, "Стенд 1");
    third.stationId.clear();
    fourth.stationId.clear();
    append(records_ / "line A" / "old" / "Стенд 1 2026-11.jsonl", records::recordJsonLine(third));
    append(records_ / "line B" / "old" / "Стенд 1 2026-11.jsonl", records::recordJsonLine(fourth));
    ASSERT_EQ(loadOnce().status, 0);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(value("SELECT count(DISTINCT station_id) FROM attempts WHERE station = 'Стенд 1'"), "4");
    EXPECT_EQ(value("SELECT count(DISTINCT station) FROM attempts"), "1");
}

// The database stopped while three stations write, then started again:
// every record there once, the outage told once.
TEST_F(HubTest, ADatabaseAwayForAWhileLosesNothing)
{
    // A server of its own, which this test stops and starts.
    const std::string script = KORV_POSTGRES_SERVER;
    const std::string own = (fs::temp_directory_path() / ("korv-pg-" + name_)).string();
    ASSERT_EQ(run(script, {"start", own}).status, 0);
    const std::string info = "host=" + own + " port=5439 user=postgres dbname=postgres";
    std::vector<std::string> args{"--config",   "/dev/null", "--records", records_.string(),
                                  "--database", info,        "--poll",    "0.2"};
    Process hub(KORV_HUB, args, {"LANGUAGE=", "LC_ALL=C"});
    ASSERT_TRUE(hub.started());
    auto stored = [&]() -> long long {
        auto c = hub::Connection::open(info);
        if (!std::holds_alternative<hub::Connection>(c))
            return -1;
        const auto rows = std::get<hub::Connection>(c).query("SELECT count(*) FROM attempts");
        return std::holds_alternative<hub::Rows>(rows) ? std::stoll(*std::get<hub::Rows>(rows)[0][0]) : -1;
    };
    std::atomic<int> written{0};
    std::atomic<bool> writing{true};
    std::thread stations([&] {
        while (writing) {
            const int n = written;
            append(records_ / ("station " + std::to_string(n % 3)) / "s 2026-12.jsonl",
                   records::recordJsonLine(sample(n, "station " + std::to_string(n % 3))));
            ++written;
            std::this_thread::sleep_for(2ms);  // a station's pace, not a wait for a condition
        }
    });
    const bool flowing = waitFor([&] { return stored() > 50; }, 60s);
    const bool stopped = flowing && run(script, {"stop", own}).status == 0;
    const bool told
        = stopped && hub.readUntil([&] { return hub.err().find("cannot be reached") != std::string::npos; }, 60s);
    const int duringOutage = written;
    waitFor([&] { return written > duringOutage + 200; }, 60s);
    const bool again = run(script, {"again", own}).status == 0;
    waitFor([&] { return stored() > 0; }, 60s);
    writing = false;
    stations.join();
    EXPECT_TRUE(flowing);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(told) << hub.err();
    EXPECT_TRUE(again);
    EXPECT_TRUE(waitFor([&] { return stored() == written; }, 60s)) << stored() << " of " << written;
    hub.signal(SIGTERM);
    EXPECT_EQ(hub.wait(30s), 0);
    EXPECT_EQ(occurrences(hub.err(), "cannot be reached"), 1u) << hub.err();
    EXPECT_EQ(occurrences(hub.err(), "The database is back"), 1u) << hub.err();
    run(script, {"remove", own});
}

}  // namespace
}  // namespace korv::test
