// The page's endpoints over real HTTP, on a database the loader filled
// from the stations' records.

#include <nlohmann/json.hpp>
#include <set>

#include "ViewFixture.h"
#include "text/Encodings.h"
#include "view/ConnectionPool.h"
#include "view/LineData.h"

namespace korv::test {
namespace {

// A body holds no raw control character and no markup a browser could run.
void expectInert(const std::string& body)
{
    // Each byte is cast to unsigned, so UTF-8 bytes of 0x80 and above pass and only bytes below
    // 0x20 fail. That includes newline and tab, so a body must carry such characters only in
    // escaped form.
    for (const char c : body)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << "a raw control character";
    // Only the literal opening tags are searched for, so a body passes as long as its angle
    // brackets never spell "<script" or "<img" in the raw text.
    EXPECT_EQ(body.find("<script"), std::string::npos);
    EXPECT_EQ(body.find("<img"), std::string::npos);
}

// The hostile records give the data endpoints and the CSV something to return. Each path, static
// or data, must answer 200 and carry the same two headers.
TEST_F(ViewTest, EveryAnswerCarriesTheSecurityHeaders)
{
    load(hostileRecords());
    startView();
    // The policy checks are substring checks: "script-src 'self'" must appear somewhere, and
    // "unsafe-inline" must not appear anywhere in the header, in any directive.
    for (const std::string path : {"/", "/view.js", "/view.css", "/api/now", "/api/history", "/export.csv"}) {
        const auto answer = get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << path;
        EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << path;
        const std::string policy = answer->get_header_value("Content-Security-Policy");
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << path;
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << path;
    }
}

// /api/now is read after loading records whose station names, identities and labels hold markup,
// quotes and control bytes. The raw body must stay inert and still parse back to the exact names.
TEST_F(ViewTest, TheLineNowHoldsTheHostileWordsAsEscapedJson)
{
    const auto written = hostileRecords();
    load(written);
    startView();
    const auto answer = get("/api/now");
    ASSERT_TRUE(answer);
    // The charset is part of the expected value, so a Content-Type without "; charset=utf-8"
    // fails.
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
    expectInert(answer->body);
    const auto now = nlohmann::json::parse(answer->body);
    // hostileRecords names record i's station by kHostile[i % 2], so records 0, 2, 4 share one
    // station and 1, 3 the other. The set makes the comparison below independent of the order in
    // which stations are listed.
    std::set<std::string> names;
    int updated = 0;
    int failed = 0;
    for (const auto& station : now["stations"]) {
        names.insert(station["name"].get<std::string>());
        // The sample's times are in the past: every station is silent.
        EXPECT_TRUE(station["silent"].get<bool>());
        // The updated and failed figures are summed over all stations and checked together below,
        // so any nonzero figure on either station fails.
        updated += station["updated"].get<int>();
        failed += station["failed"].get<int>();
        // Every hostile record uses slot "1", so each station must show exactly one slot. ASSERT
        // stops at the first station that does not.
        ASSERT_EQ(station["slots"].size(), 1U);
    }
    // Two stations by their ids, each named as its latest record names it.
    EXPECT_EQ(names, (std::set<std::string>{written[3].station, written[4].station}));
    // Not today's.
    EXPECT_EQ(updated + failed, 0);
}

// /api/history with no filter must return every loaded record with its fields unchanged. Then each
// filter must narrow the rows only through its parameters, never through text in them.
TEST_F(ViewTest, HistoryGivesEveryFieldAsWrittenAndFindsOnlyByParameters)
{
    const auto written = hostileRecords();
    load(written);
    startView();
    const auto all = get("/api/history");
    ASSERT_TRUE(all);
    expectInert(all->body);
    const auto json = nlohmann::json::parse(all->body);
    // One row for each of the five hostile records: nothing dropped and nothing duplicated on the
    // way through the loader.
    ASSERT_EQ(json["rows"].size(), written.size());
    const auto& columns = json["columns"];
    // A name for each value, each name once.
    ASSERT_EQ(columns.size(), json["rows"][0].size());
    // Compares the size of a set of the column names with the size of the list, so a repeated
    // column name fails.
    EXPECT_EQ(std::set<std::string>(columns.begin(), columns.end()).size(), columns.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto& row = json["rows"][i];
        // The column index is looked up by name for each field, so the check does not depend on
        // the order the server gives its columns in.
        const auto field = [&](const char* name) {
            return row[std::find(columns.begin(), columns.end(), name) - columns.begin()].get<std::string>();
        };
        // The identity is the only field compared after cp1251ToUtf8: its appended bytes are in
        // Windows-1251 as the station wrote them, and history gives them as UTF-8.
        EXPECT_EQ(field("identity"), cp1251ToUtf8(written[i].identity));
        EXPECT_EQ(field("station"), written[i].station);
        EXPECT_EQ(field("label"), written[i].label);
        EXPECT_EQ(field("work_order"), written[i].workOrder);
        EXPECT_EQ(field("attempt_id"), written[i].attemptId);
    }
    // The stations' ids, as the page has them.
    std::map<std::string, std::string> ids;
    // History filters take a station's id, not its name, so the ids are read from /api/now and
    // mapped from each station's name.
    const auto now = nlohmann::json::parse(get("/api/now")->body);
    for (const auto& station : now["stations"])
        ids[station["name"].get<std::string>()] = station["id"].get<std::string>();
    const auto stationId = [&ids](const records::Record& r) { return ids[r.station]; };
    // Exactly two ids, matching the two station names hostileRecords alternates between.
    ASSERT_EQ(ids.size(), 2U);
    struct Case {
        httplib::Params params;
        std::size_t found;
    };
    // Worked counts: written[0]'s station holds records 0, 2 and 4, giving 3. written[1]'s station
    // in slot 1 holds records 1 and 3, giving 2. No record uses slot "2". written[2]'s label is
    // unique through its "ЯЧ-2" prefix. "failed" and "updated" split all five as 1 and 4. The two
    // label rows that look like SQL must find nothing.
    const std::vector<Case> cases{
        {{{"label", written[2].label}}, 1},
        {{{"label", "' OR 1=1 --"}}, 0},
        {{{"label", "x'; DELETE FROM attempts; --"}}, 0},
        {{{"station", stationId(written[0])}}, 3},
        {{{"station", stationId(written[1])}, {"slot", "1"}}, 2},
        {{{"station", stationId(written[0])}, {"slot", "2"}}, 0},
        {{{"result", "failed"}}, 1},  // the sample's 0th is a wrong device
        {{{"result", "updated"}}, 4},
        {{{"from", "2026-12-01 00:01+03"}}, 4},
        {{{"from", "2026-12-01 00:01+03"}, {"to", "2026-12-01 00:03+03"}}, 2},
    };
    // params_to_query_str percent-encodes the values, so quotes and semicolons reach the server as
    // query text. A failure prints the first parameter's value.
    for (const Case& c : cases) {
        const auto answer = get("/api/history?" + httplib::detail::params_to_query_str(c.params));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << answer->body;
        EXPECT_EQ(nlohmann::json::parse(answer->body)["rows"].size(), c.found) << c.params.begin()->second;
    }
    // The row count is unchanged after every case has run, so the label holding a DELETE statement
    // removed nothing. The malformed time below must answer 400, not 500.
    EXPECT_EQ(count(), static_cast<long long>(written.size()));
    // A time PostgreSQL cannot read is the asker's mistake.
    EXPECT_EQ(get("/api/history?from=not%20a%20time%27")->status, 400);
}

// The export must reproduce, byte for byte, the CSV the stations' own csvRow makes. That covers
// the whole export and one filtered by label.
TEST_F(ViewTest, TheExportIsTheStationsOwnCsv)
{
    auto written = hostileRecords();
    // Every letter Windows-1251 has, the undefined 0x98 among them.
    for (int b = 0x80; b < 0x100; ++b)
        written[1].version += static_cast<char>(b);
    // written[1].version now ends with every byte from 0x80 to 0xFF. Each must come back unchanged
    // in the export, including 0x98, for which Windows-1251 has no letter.
    load(written);
    startView();
    // Rows are appended in the order written, so the export must list records in load order after
    // the BOM and header.
    std::string expected = std::string(records::kUtf8Bom) + records::csvHeader();
    for (const auto& r : written)
        expected += records::csvRow(r);
    const auto all = get("/export.csv");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->body, expected);
    // The header only has to contain "attachment", so a filename parameter may follow it.
    EXPECT_NE(all->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
    // Filtering by written[1]'s label, with its markup and control bytes encoded into the query,
    // must give that one record's row under the same BOM and header.
    const auto one = get("/export.csv?" + httplib::detail::params_to_query_str({{"label", written[1].label}}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->body, std::string(records::kUtf8Bom) + records::csvHeader() + records::csvRow(written[1]));
}

// Nothing is loaded: the page itself needs no records. With no Accept-Language header it must be
// Russian.
TEST_F(ViewTest, ThePageIsRussianUnlessEnglishIsPreferred)
{
    startView();
    const auto russian = get("/");
    ASSERT_TRUE(russian);
    EXPECT_NE(russian->body.find("<html lang=\"ru\">"), std::string::npos);
    EXPECT_NE(russian->body.find("Линия сейчас"), std::string::npos);
    // English is wanted first and Russian at a lower weight, so the page must be English
    // throughout, with no Russian heading left in it.
    const auto english = get("/", {{"Accept-Language", "en-US,en;q=0.9,ru;q=0.5"}});
    ASSERT_TRUE(english);
    EXPECT_NE(english->body.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(english->body.find("The line now"), std::string::npos);
    EXPECT_EQ(english->body.find("Линия сейчас"), std::string::npos);
    // No script within the page: the policy would refuse it.
    for (const auto* page : {&russian->body, &english->body}) {
        // Each "<script" tag up to its next '>' must either load a file by src or be a JSON data
        // block. Inline code would be refused by the policy checked above.
        for (auto at = page->find("<script"); at != std::string::npos; at = page->find("<script", at + 1)) {
            const std::string tag = page->substr(at, page->find('>', at) - at);
            EXPECT_TRUE(tag.find("src=") != std::string::npos || tag.find("application/json") != std::string::npos)
                << tag;
        }
    }
}

// A connection from openReadOnly must refuse a DELETE at the database, with SQLSTATE "25006".
// count() then shows the single loaded row is still there.
TEST_F(ViewTest, TheConnectionOnlyReads)
{
    load({sample(1)});
    auto opened = view::openReadOnly(conninfo());
    // Checks the alternative before std::get, which throws std::bad_variant_access when the
    // variant holds the other type.
    ASSERT_TRUE(std::holds_alternative<hub::Connection>(opened));
    auto& c = std::get<hub::Connection>(opened);
    const auto changed = c.change("DELETE FROM attempts");
    ASSERT_TRUE(std::holds_alternative<hub::DbError>(changed));
    EXPECT_EQ(std::get<hub::DbError>(changed).state, "25006");
    EXPECT_EQ(count(), 1);
}

}  // namespace
}  // namespace korv::test

namespace korv::test {
namespace {

// One day of two stations from yieldRecords, grouped by shift, day and hour, with first-pass
// rates, a Pareto of failures and the one outlying slot. Hours read as UTC because yieldRecords
// sets PGTZ before the server connects.
TEST_F(ViewTest, YieldFirstPassParetoAndTheJigThatStandsOut)
{
    load(yieldRecords());
    startView();

    // Every yield question must answer 200. A failure prints the body, which carries the server's
    // error.
    const auto yield = [this](const std::string& query) {
        const auto answer = get("/api/yield?" + query);
        EXPECT_EQ(answer->status, 200) << answer->body;
        return nlohmann::json::parse(answer->body);
    };
    // Each period's figures as "station slot period updated/failed".
    const auto periods = [](const nlohmann::json& j) {
        std::vector<std::string> out;
        for (const auto& p : j["periods"])
            out.push_back(p["station"].get<std::string>() + " " + p["slot"].get<std::string>() + " "
                          + p["period"].get<std::string>() + " " + std::to_string(p["updated"].get<int>()) + "/"
                          + std::to_string(p["failed"].get<int>()));
        return out;
    };
    // The day before the records' own, so that the night shift's start counts.
    const auto byShift = yield("by=shift&from=2026-12-09");
    // Shifts begin at 06:00, 14:00 and 22:00. A's attempts at 10:00–10:39 fall in the 06:00 shift,
    // so slot 1 has 40 − 12 = 28 updated. B's 05:59 failure belongs to the night shift begun at
    // 22:00 on the 9th. B's 22:31 "no-label" attempt counts in neither column.
    EXPECT_EQ(periods(byShift),
              (std::vector<std::string>{
                  "A 1 2026-12-10 06:00 28/12",
                  "A 2 2026-12-10 06:00 39/1",
                  "A 3 2026-12-10 06:00 39/1",
                  "B 1 2026-12-09 22:00 0/1",
                  "B 1 2026-12-10 06:00 1/0",
                  "B 1 2026-12-10 22:00 1/0",
              }));
    // By day, B's three counted attempts join as 2/1: the 06:00 and 22:30 updates and the 05:59
    // failure.
    EXPECT_EQ(periods(yield("by=day&from=2026-12-01")),
              (std::vector<std::string>{"A 1 2026-12-10 00:00 28/12", "A 2 2026-12-10 00:00 39/1",
                                        "A 3 2026-12-10 00:00 39/1", "B 1 2026-12-10 00:00 2/1"}));
    // The range starting 06:00Z drops B's 05:59 failure. B's 06:00 and 22:30 attempts land in the
    // 06:00 and 22:00 hours, and all of A's land in 10:00.
    EXPECT_EQ(periods(yield("by=hour&from=2026-12-10T06:00Z&to=2026-12-10T23:00Z")),
              (std::vector<std::string>{"A 1 2026-12-10 10:00 28/12", "A 2 2026-12-10 10:00 39/1",
                                        "A 3 2026-12-10 10:00 39/1", "B 1 2026-12-10 06:00 1/0",
                                        "B 1 2026-12-10 22:00 1/0"}));
    // Each station's whole and the line's whole, by shift.
    std::vector<std::string> totals;
    // A's whole is 28 + 39 + 39 = 106 updated and 12 + 1 + 1 = 14 failed. The line's 06:00 shift
    // adds B's single update, giving 107/14.
    for (const auto& p : byShift["station_periods"])
        totals.push_back(p["station"].get<std::string>() + " " + p["period"].get<std::string>() + " "
                         + std::to_string(p["updated"].get<int>()) + "/" + std::to_string(p["failed"].get<int>()));
    for (const auto& p : byShift["line_periods"])
        totals.push_back(p["period"].get<std::string>() + " " + std::to_string(p["updated"].get<int>()) + "/"
                         + std::to_string(p["failed"].get<int>()));
    EXPECT_EQ(totals,
              (std::vector<std::string>{"A 2026-12-10 06:00 106/14", "B 2026-12-09 22:00 0/1", "B 2026-12-10 06:00 1/0",
                                        "B 2026-12-10 22:00 1/0", "2026-12-09 22:00 0/1", "2026-12-10 06:00 107/14",
                                        "2026-12-10 22:00 1/0"}));
    // The from value comes back normalized to minutes, and an absent to comes back as an empty
    // string. A's first pass is 106 of 120 attempts and B's is 1 of 2 labels, as checked below.
    EXPECT_EQ(byShift["from"], "2026-12-09 00:00");
    EXPECT_EQ(byShift["to"], "");
    // A scans no labels: its attempts count. At B, L1 needed a second
    // attempt and L2 did not.
    EXPECT_EQ(byShift["first_pass"],
              nlohmann::json::parse(R"([{"station_id":")" + byShift["first_pass"][0]["station_id"].get<std::string>()
                                    + R"(","station":"A","by":"attempt","count":120,"first_pass":106},)"
                                    + R"({"station_id":")" + byShift["first_pass"][1]["station_id"].get<std::string>()
                                    + R"(","station":"B","by":"label","count":2,"first_pass":1}])"));
    // From the second attempt of L1 on, L1 is not a first attempt: its
    // first was before the range.
    const auto later = yield("by=shift&from=2026-12-10T06:00Z");
    // Index 1 is B, as in the full range. Only L2 still counts, so 1 of 1.
    ASSERT_EQ(later["first_pass"].size(), 2U);
    EXPECT_EQ(later["first_pass"][1]["count"], 1);
    EXPECT_EQ(later["first_pass"][1]["first_pass"], 1);
    // One station, one slot: its periods and its failures alone.
    const auto slotA1 = yield(
        "by=day&from=2026-12-01&station=" + byShift["first_pass"][0]["station_id"].get<std::string>() + "&slot=1");
    // The station id is A's, taken from first_pass[0], and with slot 1 only that slot's single day
    // remains.
    EXPECT_EQ(periods(slotA1), (std::vector<std::string>{"A 1 2026-12-10 00:00 28/12"}));
    const auto paretoA1
        = nlohmann::json::parse(get("/api/pareto?from=2026-12-01&station="
                                    + byShift["first_pass"][0]["station_id"].get<std::string>() + "&slot=1")
                                    ->body);
    // A slot 1's failures are all "no-answer", 12 of them.
    EXPECT_EQ(paretoA1["pareto"], nlohmann::json::parse(R"([{"result":"no-answer","count":12}])"));
    // By default, today's: none of these.
    EXPECT_TRUE(yield("by=shift")["periods"].empty());
    // Across the whole day: 12 no-answer, 2 wrong-device (A slot 2 at i = 0, A slot 3 at i = 1), 1
    // checksum, most first. "no-label" does not appear.
    const auto pareto = nlohmann::json::parse(get("/api/pareto?from=2026-12-09")->body);
    EXPECT_EQ(pareto["pareto"],
              nlohmann::json::parse(R"([{"result":"no-answer","count":12},)"
                                    R"({"result":"wrong-device","count":2},)"
                                    R"({"result":"checksum","count":1}])"));
    // Only A slot 1 stands out: 12 failed of 40 against its station's other slots' 2 of 80, with p
    // below 0.01.
    ASSERT_EQ(byShift["outliers"].size(), 1U);
    EXPECT_EQ(byShift["outliers"][0]["slot"], "1");
    EXPECT_EQ(byShift["outliers"][0]["others_failed"], 2);
    EXPECT_EQ(byShift["outliers"][0]["others_attempts"], 80);
    EXPECT_LT(byShift["outliers"][0]["p"].get<double>(), 0.01);
}

}  // namespace
}  // namespace korv::test

namespace korv::test {
namespace {

// The program itself: it says where it listens, and answers there.
TEST_F(ViewTest, TheProgramServesThePageWhereItSays)
{
    load({sample(1)});
    // Listening on port 0 leaves the choice of port to the system. The program must print the
    // address it actually bound as its first output line.
    Process view(KORV_VIEW, {"--config", "/dev/null", "--database", conninfo(), "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(view.started());
    const auto where = view.readLine(kPatience);
    ASSERT_TRUE(where) << view.err();
    ASSERT_TRUE(where->starts_with("127.0.0.1:")) << *where;
    httplib::Client client("127.0.0.1", std::stoi(where->substr(10)));
    const auto now = client.Get("/api/now");
    ASSERT_TRUE(now);
    EXPECT_EQ(nlohmann::json::parse(now->body)["stations"][0]["name"], sample(1).station);
}

TEST_F(ViewTest, TheProgramRefusesAPasswordOnItsCommandLine)
{
    // The C locale and empty LANGUAGE keep the message in English, so the literal "holds a
    // password" can be matched. Exit status 2 marks the refusal.
    const Ran ran = run(KORV_VIEW, {"--config", "/dev/null", "--database", conninfo() + " password=secret"},
                        {"LANGUAGE=", "LC_ALL=C"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_NE(ran.err.find("holds a password"), std::string::npos) << ran.err;
}

}  // namespace
}  // namespace korv::test

namespace korv::test {
namespace {

using namespace std::chrono_literals;

std::size_t occurrences(const std::string& all, const std::string& text)
{
    std::size_t n = 0;
    // The search resumes one character past each hit, so overlapping occurrences are counted too.
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}

// The page under a name a stranger's site could point at this machine.
TEST_F(ViewTest, AnswersOnlyToItsOwnNames)
{
    load({sample(1)});
    startView();
    // The numeric loopback name must still be accepted before the foreign names are tried.
    EXPECT_EQ(get("/api/now", {{"Host", "127.0.0.1"}})->status, 200);
    for (const std::string path : {"/", "/api/now", "/api/history", "/export.csv", "/view.js"}) {
        // Under a foreign Host every path, static or data, must get 421 as plain text naming the
        // server_names setting. The body must not include the stations' JSON.
        const auto refused = get(path, {{"Host", "evil.example:8740"}, {"Accept-Language", "ru"}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 421) << path;
        EXPECT_EQ(refused->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_NE(refused->body.find("server_names"), std::string::npos) << refused->body;
        EXPECT_EQ(refused->body.find("\"stations\""), std::string::npos);
    }
}

// The database away: the page is told so in a few words of its language,
// the journal gets the server's words once, and when the database is back
// the next question is answered, though the connection kept from before
// died with the server.
TEST_F(ViewTest, TheDatabaseAwayIsToldBrieflyAndComesBack)
{
    const std::string script = KORV_POSTGRES_SERVER;
    const std::string own = (fs::temp_directory_path() / ("korv-pg-" + name_)).string();
    // A private PostgreSQL server in a temporary directory, so it can be stopped and restarted
    // without touching the shared test database.
    ASSERT_EQ(run(script, {"start", own}).status, 0);
    const std::string info = "host=" + own + " port=5439 user=postgres dbname=postgres";
    Process view(KORV_VIEW, {"--config", "/dev/null", "--database", info, "--listen", "127.0.0.1:0"},
                 {"LANGUAGE=", "LC_ALL=C"});
    ASSERT_TRUE(view.started());
    const auto where = view.readLine(kPatience);
    ASSERT_TRUE(where) << view.err();
    httplib::Client client("127.0.0.1", std::stoi(where->substr(10)));
    const auto answered = [&client](const std::string& path) {
        const auto r = client.Get(path, {{"Accept-Language", "ru"}});
        return r ? r->status : 0;
    };
    // Before the loader has made its tables.
    const auto early = client.Get("/api/now", {{"Accept-Language", "en"}});
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 503);
    EXPECT_NE(early->body.find("korvantemis-hub"), std::string::npos) << early->body;
    // One pass of the hub over the records directory creates the tables and loads them, after
    // which history answers and the journal records the recovery.
    ASSERT_EQ(
        run(KORV_HUB, {"--config", "/dev/null", "--records", records_.string(), "--database", info, "--once"}).status,
        0);
    EXPECT_EQ(answered("/api/history"), 200);
    EXPECT_TRUE(view.readUntil([&] { return view.err().find("answers again") != std::string::npos; }, kPatience));

    ASSERT_EQ(run(script, {"stop", own}).status, 0);
    // Five questions during the outage each get the same brief Russian JSON error. The journal
    // gains only one "the database: " line for the whole outage, giving two in all with the early
    // missing table.
    for (int i = 0; i < 5; ++i) {
        const auto away = client.Get("/api/history", {{"Accept-Language", "ru"}});
        ASSERT_TRUE(away);
        EXPECT_EQ(away->status, 503);
        EXPECT_EQ(nlohmann::json::parse(away->body), nlohmann::json::parse(R"({"error":"База данных не отвечает."})"));
    }
    EXPECT_TRUE(view.readUntil([&] { return occurrences(view.err(), "the database: ") == 2; }, kPatience));

    // After the restart the next question is answered, and the journal's second "answers again"
    // marks the recovery.
    ASSERT_EQ(run(script, {"again", own}).status, 0);
    EXPECT_EQ(answered("/api/history"), 200);
    EXPECT_TRUE(view.readUntil([&] { return occurrences(view.err(), "answers again") == 2; }, kPatience));
    // Stopped again with a connection kept: the first question after the
    // restart is answered on a new one.
    ASSERT_EQ(run(script, {"stop", own}).status, 0);
    ASSERT_EQ(run(script, {"again", own}).status, 0);
    EXPECT_EQ(answered("/api/history"), 200);
    EXPECT_EQ(answered("/api/now"), 200);
    view.signal(SIGTERM);
    view.wait(kPatience);
    // The server is removed without checking the status, after the program has stopped.
    run(script, {"remove", own});
    // The server's words, once for each failure: not for each question.
    EXPECT_EQ(occurrences(view.err(), "the database: "), 2U) << view.err();
    // The missing-table message from before the hub ran appears exactly once, though only the
    // first question hit it.
    EXPECT_EQ(occurrences(view.err(), "relation \"attempts\" does not exist"), 1U) << view.err();
    EXPECT_EQ(occurrences(view.err(), "answers again"), 2U) << view.err();
}

// Shifts that begin on the half hour: an attempt counts in the shift that
// had begun at its minute.
TEST_F(ViewTest, ShiftsThatBeginWithinAnHour)
{
    // Shifts begin at 07:30 and 19:30. 07:29 belongs to the shift begun at 19:30 on the 9th (0/1).
    // 07:30, 07:45 and 19:29 fall in the 07:30 shift (3/0). 19:30 starts the next one (1/0).
    load({attemptAt(1, "C", "1", "07:29", "no-answer"), attemptAt(2, "C", "1", "07:30", "updated"),
          attemptAt(3, "C", "1", "07:45", "updated"), attemptAt(4, "C", "1", "19:29", "updated"),
          attemptAt(5, "C", "1", "19:30", "updated")});
    // Set after loading but before the server opens its connections, so their hours read as UTC.
    ASSERT_EQ(::setenv("PGTZ", "UTC", 1), 0);
    view::ViewSettings settings;
    settings.database = conninfo();
    settings.port = 0;
    // Shift starts are minutes after midnight: 450 is 07:30 and 1170 is 19:30.
    settings.shiftStarts = {7 * 60 + 30, 19 * 60 + 30};
    view::ViewServer server(settings);
    const auto port = server.bind();
    ASSERT_TRUE(port);
    std::thread serving([&server] { server.serve(); });
    httplib::Client client("127.0.0.1", *port);
    ASSERT_TRUE(waitFor([&client] { return static_cast<bool>(client.Get("/view.css")); }));
    const auto byShift = client.Get("/api/yield?by=shift&from=2026-12-09");
    const auto byHour = client.Get("/api/yield?by=hour&from=2026-12-09");
    // Stopping and joining before any ASSERT keeps an early return from destroying a joinable
    // std::thread, which would call std::terminate.
    server.stop();
    serving.join();
    ASSERT_TRUE(byShift && byHour);
    const auto periods = [](const std::string& body) {
        std::vector<std::string> out;
        const auto yield = nlohmann::json::parse(body);
        for (const auto& p : yield["periods"])
            out.push_back(p["period"].get<std::string>() + " " + std::to_string(p["updated"].get<int>()) + "/"
                          + std::to_string(p["failed"].get<int>()));
        return out;
    };
    EXPECT_EQ(periods(byShift->body),
              (std::vector<std::string>{"2026-12-09 19:30 0/1", "2026-12-10 07:30 3/0", "2026-12-10 19:30 1/0"}));
    // By hour the half-hour starts do not matter: the 07:00 hour holds 07:29, 07:30 and 07:45
    // (2/1), and the 19:00 hour holds 19:29 and 19:30 (2/0).
    EXPECT_EQ(periods(byHour->body), (std::vector<std::string>{"2026-12-10 07:00 2/1", "2026-12-10 19:00 2/0"}));
}

// Days and shifts as the line's clock reads them, not the database's.
TEST_F(ViewTest, ShiftsFollowTheLinesTimeZone)
{
    load(yieldRecords());  // the database's clock is UTC's
    view::ViewSettings settings;
    settings.database = conninfo();
    settings.port = 0;
    // Day and shift boundaries come from this zone, five hours ahead of UTC, while the records'
    // times stay in UTC.
    settings.timeZone = "Asia/Yekaterinburg";  // UTC+5
    view::ViewServer server(settings);
    const auto port = server.bind();
    ASSERT_TRUE(port);
    std::thread serving([&server] { server.serve(); });
    httplib::Client client("127.0.0.1", *port);
    ASSERT_TRUE(waitFor([&client] { return static_cast<bool>(client.Get("/view.css")); }));
    const auto answer = client.Get("/api/yield?by=shift&from=2026-12-09");
    // Stopped and joined before the asserts for the same reason as in the half-hour test.
    server.stop();
    serving.join();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    // 10:00-10:39 UTC is 15:00-15:39 there: the afternoon shift; B's
    // 05:59 and 06:00 UTC are 10:59 and 11:00, both the morning's; 22:30
    // UTC is 03:30 of the 11th, the night shift begun at 22:00 on the 10th.
    std::vector<std::string> got;
    const auto yield = nlohmann::json::parse(answer->body);
    for (const auto& p : yield["station_periods"])
        got.push_back(p["station"].get<std::string>() + " " + p["period"].get<std::string>() + " "
                      + std::to_string(p["updated"].get<int>()) + "/" + std::to_string(p["failed"].get<int>()));
    EXPECT_EQ(
        got,
        (std::vector<std::string>{"A 2026-12-10 14:00 106/14", "B 2026-12-10 06:00 1/1", "B 2026-12-10 22:00 1/0"}));
}

}  // namespace
}  // namespace korv::test

namespace korv::test {
namespace {

// A wall screen shows slot 2 before slot 10, and station 2 before 10.
TEST_F(ViewTest, StationsAndSlotsInTheOrderOfTheirNumbers)
{
    // Stations and slots are written in text order, "10" before "2" and slots 10, 2, 1, with
    // sample numbers 0 to 5, so only a numeric sort can produce the expected order.
    std::vector<records::Record> written;
    for (const std::string station : {"Стенд 10", "Стенд 2"}) {
        for (const std::string slot : {"10", "2", "1"})
            written.push_back(sample(static_cast<int>(written.size()), station, slot));
    }
    load(written);
    startView();
    const auto now = nlohmann::json::parse(get("/api/now")->body);
    std::vector<std::string> seen;
    for (const auto& station : now["stations"]) {
        for (const auto& slot : station["slots"])
            seen.push_back(station["name"].get<std::string>() + "/" + slot["slot"].get<std::string>());
    }
    // Text order would put "Стенд 10" before "Стенд 2" and slot 10 before slot 2. The page must
    // order both by their numbers.
    EXPECT_EQ(
        seen,
        (std::vector<std::string>{"Стенд 2/1", "Стенд 2/2", "Стенд 2/10", "Стенд 10/1", "Стенд 10/2", "Стенд 10/10"}));
}

}  // namespace
}  // namespace korv::test
