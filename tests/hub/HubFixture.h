#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <variant>

#include "hub/Database.h"
#include "hub/LineVerdict.h"
#include "records/Record.h"
#include "support/Process.h"

namespace korv::test {

namespace fs = std::filesystem;

// A database of its own on the test run's server (KORV_POSTGRES, started by
// the fixture Postgres), a records folder of its own, and the loader run
// on them as a line's server runs it.
// How many times text occurs in all: a log line told once, or on every try.
inline std::size_t occurrences(const std::string& all, const std::string& text)
{
    std::size_t n = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}

class HubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* server = std::getenv("KORV_POSTGRES");
        ASSERT_NE(server, nullptr) << "KORV_POSTGRES names the test server's folder";
        server_ = server;
        static std::atomic<int> made{0};
        name_ = "hub_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
        ASSERT_FALSE(admin().run("CREATE DATABASE " + name_)) << "cannot make the test's database";
        records_ = fs::temp_directory_path() / ("korv-hub-" + name_);
        fs::remove_all(records_);
        fs::create_directories(records_);
    }
    void TearDown() override
    {
        admin().run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        std::error_code ignored;
        fs::remove_all(records_, ignored);
    }

    hub::Connection connectTo(const std::string& conninfo)
    {
        auto c = hub::Connection::open(conninfo);
        if (auto* e = std::get_if<hub::DbError>(&c))
            ADD_FAILURE() << "cannot connect: " << e->text;
        return std::move(std::get<hub::Connection>(c));
    }
    hub::Connection admin() { return connectTo(serverInfo() + " dbname=postgres"); }
    hub::Connection db() { return connectTo(conninfo()); }
    std::string serverInfo() const { return "host=" + server_ + " port=5439 user=postgres"; }
    std::string conninfo() const { return serverInfo() + " dbname=" + name_; }

    // The first value of a query's first row; "" when it has none.
    std::string value(const std::string& sql, const hub::Params& params = {})
    {
        hub::Connection c = db();
        const auto rows = c.query(sql, params);
        if (const auto* e = std::get_if<hub::DbError>(&rows)) {
            // Before the loader's first start there are no tables yet.
            return e->state == "42P01" ? "" : "error: " + e->text;
        }
        const auto& r = std::get<hub::Rows>(rows);
        return r.empty() || !r[0][0] ? std::string() : *r[0][0];
    }
    long long count(const std::string& table = "attempts")
    {
        const std::string n = value("SELECT count(*) FROM " + table);
        return n.empty() || n.starts_with("error") ? -1 : std::stoll(n);
    }

    // The loader's arguments for this test's folder and database.
    std::vector<std::string> hubArgs(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args{"--config",   "/dev/null", "--records", records_.string(),
                                      "--database", conninfo(),  "--poll",    "0.2"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    Ran loadOnce() { return run(KORV_HUB, hubArgs({"--once"}), {"LANGUAGE=", "LC_ALL=C"}); }

    static void append(const fs::path& file, std::string_view bytes)
    {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // A record as a station writes it, told apart by n.
    static records::Record sample(int n, const std::string& station = "Line 1 station 1", const std::string& slot = "1")
    {
        records::Record r;
        r.time = "2026-12-" + two(1 + n / 86400 % 28) + "T" + two(n / 3600 % 24) + ":" + two(n / 60 % 60) + ":"
            + two(n % 60) + "+03:00";
        r.station = station;
        r.slot = slot;
        r.port = "/dev/ttyUSB" + std::to_string(n % 16);
        r.path = r.port;
        r.usbId = "0403:6001";
        r.serialNumber = "A" + std::to_string(n);
        r.socket = "1-1." + slot;
        r.identity = "KORV KV-12 8.6";
        r.model = "KV-12";
        r.version = "8.6";
        r.image = "built-in";
        r.imageSha256 = std::string(64, 'a');
        r.result = n % 7 == 0 ? "wrong-device" : "updated";
        r.reason = n % 7 == 0 ? "another model" : "";
        r.blocks = n % 7 == 0 ? 0 : 1016;
        r.seconds = 34.1;
        r.attemptId = hub::nameUuid({"sample", station, slot, std::to_string(n)});
        // The station's own id, as its station file keeps it.
        r.stationId = hub::nameUuid({"sample station", station});
        return r;
    }
    static std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

    std::string server_;
    std::string name_;
    fs::path records_;
};

}  // namespace korv::test
