// The loader against a real PostgreSQL server: every record once, every
// field as the station wrote it, damaged lines set aside.

#include <csignal>
#include <random>

#include "HubFixture.h"
#include "hub/Schema.h"
#include "support/WaitFor.h"
#include "text/Encodings.h"

namespace korv::test {
namespace {

// The fields of a stored attempt, as a record again, in the order of
// recordFields(); the device's words back in the station's code page.
std::optional<records::Record> storedRecord(hub::Connection& c, const std::string& attemptId)
{
    const auto rows = c.query("SELECT time_text, station, slot, port, path, usb_id, serial_number, socket, identity, "
                              "model, version, image, image_sha256, result, reason, blocks, seconds::text, label, "
                              "operator, work_order, attempt_id::text, station_id FROM attempts WHERE attempt_id = $1",
                              {attemptId});
    if (!std::holds_alternative<hub::Rows>(rows) || std::get<hub::Rows>(rows).size() != 1)
        return std::nullopt;
    const auto& v = std::get<hub::Rows>(rows)[0];
    records::Record r;
    std::string* texts[]
        = {&r.time,     &r.station, &r.slot,    &r.port,  &r.path,        &r.usbId,  &r.serialNumber, &r.socket,
           &r.identity, &r.model,   &r.version, &r.image, &r.imageSha256, &r.result, &r.reason};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        *texts[i] = v[i].value_or("<null>");
    r.blocks = std::stoi(v[15].value_or("-1"));
    r.seconds = std::stod(v[16].value_or("-1"));
    r.label = v[17].value_or("<null>");
    r.operator_ = v[18].value_or("<null>");
    r.workOrder = v[19].value_or("<null>");
    r.attemptId = v[20].value_or("<null>");
    r.stationId = v[21].value_or("<null>");
    return r;
}

TEST_F(HubTest, StoresEveryFieldAsTheStationWroteIt)
{
    // Device words nobody vouches for: markup, quotes, the CSV's separator,
    // control characters, Cyrillic and the byte Windows-1251 leaves undefined.
    std::vector<records::Record> written;
    const std::vector<std::string> hostile{
        "<script>alert(\"x\")</script>", "a;b;\"c\"\r\nd\te", std::string("\x01\x1B[31m\x7F", 5),
        "\xCA\xEE\xF0\xE2 \x98 '--; DROP TABLE attempts; --", "\\N\\\\x00 back\\slash"};
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        records::Record r = sample(static_cast<int>(i), "Стенд «Кабель»; 1", "Гнездо \"" + std::to_string(i) + "\"");
        r.identity = hostile[i];
        r.model = hostile[(i + 1) % hostile.size()];
        r.version = hostile[(i + 2) % hostile.size()];
        r.label = "ЯЧ-0001 <b>" + std::to_string(i) + "</b>";
        r.operator_ = "Иванова И. И.";
        r.workOrder = "ЗН-2026/12";
        r.reason = i % 2 == 0 ? "" : "устройство не ответило; \"снова\"";
        r.stationId = hub::nameUuid({"station", std::to_string(i)});
        written.push_back(r);
        append(records_ / "Стенд 1 2026-12.jsonl", records::recordJsonLine(r));
    }
    const Ran ran = loadOnce();
    ASSERT_EQ(ran.status, 0) << ran.err;
    ASSERT_EQ(count(), static_cast<long long>(written.size()));
    hub::Connection c = db();
    for (const records::Record& r : written) {
        // What the station's line holds: the ids that this version writes.
        records::Record expected = *records::readRecordLine(records::recordJsonLine(r));
        if (expected.attemptId.empty())
            expected.attemptId = hub::derivedAttemptId(expected);
        const std::optional<records::Record> stored = storedRecord(c, expected.attemptId);
        ASSERT_TRUE(stored) << r.identity;
        // The database holds the device's words as the line did: UTF-8.
        for (std::string* word : {&expected.identity, &expected.model, &expected.version})
            *word = cp1251ToUtf8(*word);
        // A line without its station's id has one made from its folder.
        if (expected.stationId.empty())
            expected.stationId = hub::nameUuid({"station", "", expected.station});
        EXPECT_EQ(*stored, expected);
    }
    // The time is an instant: 09:00 at +03:00 is 06:00 UTC.
    EXPECT_EQ(value("SELECT to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') FROM attempts ORDER BY time "
                    "LIMIT 1"),
              "2026-11-30 21:00:00");
}

TEST_F(HubTest, ANulInADevicesWordsKeepsTheWholeLine)
{
    records::Record r = sample(1);
    r.identity = std::string("KORV\0KV", 7);
    const std::string line = records::recordJsonLine(r);
    append(records_ / "a 2026-12.jsonl", line);
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    // PostgreSQL's texts cannot hold U+0000: a visible sign stands for it,
    // and the line as written is kept beside the row.
    EXPECT_EQ(value("SELECT identity FROM attempts"), "KORV\xE2\x90\x80KV");
    EXPECT_EQ(value("SELECT convert_from(original_line, 'UTF8') FROM attempts"), line.substr(0, line.size() - 1));
    EXPECT_EQ(value("SELECT count(*) FROM attempts WHERE original_line IS NULL"), "0");
}

TEST_F(HubTest, LoadingAgainOrFromACopyStoresNothingTwice)
{
    std::string lines;
    for (int n = 0; n < 500; ++n)
        lines += records::recordJsonLine(sample(n, "Line 1 station 1", std::to_string(n % 16 + 1)));
    append(records_ / "Line 1 station 1 2026-12.jsonl", lines);
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    ASSERT_EQ(count(), 500);
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    EXPECT_EQ(count(), 500);
    // The same file copied into another folder: its attempts are there.
    append(records_ / "copy" / "Line 1 station 1 2026-12.jsonl", lines);
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    EXPECT_EQ(count(), 500);
    EXPECT_EQ(value("SELECT sum(read_bytes) FROM record_files"), std::to_string(2 * lines.size()));
}

TEST_F(HubTest, RecordsWithoutAnIdGetTheSameIdEachTime)
{
    // Lines as stations wrote them before attempts had ids.
    const records::Record r = sample(3);
    std::string old = records::recordJsonLine(r);
    const auto cut = old.find(",\"label\"");
    ASSERT_NE(cut, std::string::npos);
    old = old.substr(0, cut) + "}\n";
    append(records_ / "old" / "Стенд 2026-11.jsonl", old);
    append(records_ / "old copy" / "Стенд 2026-11.jsonl", old);
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(value("SELECT attempt_id::text FROM attempts"), hub::derivedAttemptId(r));
    EXPECT_EQ(value("SELECT attempt_id_derived FROM attempts"), "t");
    EXPECT_EQ(count("rejected_lines"), 0);
}

TEST_F(HubTest, DamagedLinesAreSetAsideAndTheLoadGoesOn)
{
    const std::string good = records::recordJsonLine(sample(1));
    std::string missing = records::recordJsonLine(sample(2));
    missing.replace(missing.find("\"result\""), 8, "\"outcome\"");
    std::string wrongType = records::recordJsonLine(sample(3));
    wrongType.replace(wrongType.find("\"blocks\":"), 13, "\"blocks\":\"1016\"");
    std::string badTime = records::recordJsonLine(sample(4));
    badTime.replace(badTime.find("2026-12-01T"), 11, "2026-13-01T");
    struct Damaged {
        std::string line;
        std::string reason;
    };
    const std::vector<Damaged> damaged{
        {"not json at all\n", "not a JSON object"},
        {"{\"time\":\"2026-12-01T00:00:0\xC3\n", "not UTF-8"},
        {missing, "the field \"result\" is missing"},
        {wrongType, "the field \"blocks\" is not a whole number of blocks"},
        {badTime, "the field \"time\" is not a time with its offset"},
        {"[1,2,3]\n", "not a JSON object"},
    };
    std::string file = good;
    for (const Damaged& d : damaged)
        file += d.line;
    const std::string last = records::recordJsonLine(sample(5));
    file += last;
    // A line being written: no newline yet.
    const std::string half = records::recordJsonLine(sample(6));
    file += half.substr(0, half.size() / 2);
    append(records_ / "s 2026-12.jsonl", file);

    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    EXPECT_EQ(count(), 2);
    ASSERT_EQ(count("rejected_lines"), static_cast<long long>(damaged.size()));
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        EXPECT_EQ(value("SELECT reason FROM rejected_lines WHERE line = $1", {std::to_string(i + 2)}),
                  damaged[i].reason)
            << damaged[i].line;
    }
    EXPECT_EQ(value("SELECT encode(bytes, 'escape') FROM rejected_lines WHERE line = 2"), "not json at all");

    // The half line, once ended, is read; the lines set aside stay once.
    append(records_ / "s 2026-12.jsonl", half.substr(half.size() / 2));
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(count("rejected_lines"), static_cast<long long>(damaged.size()));
}

TEST_F(HubTest, AFileReplacedUnderItsNameIsReadFromItsStart)
{
    append(records_ / "r 2026-12.jsonl", records::recordJsonLine(sample(1)) + records::recordJsonLine(sample(2)));
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    fs::remove(records_ / "r 2026-12.jsonl");
    append(records_ / "r 2026-12.jsonl", records::recordJsonLine(sample(3)));
    const Ran ran = loadOnce();
    ASSERT_EQ(ran.status, 0);
    EXPECT_EQ(count(), 3);
    EXPECT_NE(ran.err.find("is not the file that was read before"), std::string::npos) << ran.err;

    // An older copy put back: the same beginning, shorter, then written on.
    const std::string first = records::recordJsonLine(sample(3));
    append(records_ / "r 2026-12.jsonl", records::recordJsonLine(sample(4)) + records::recordJsonLine(sample(5)));
    ASSERT_EQ(loadOnce().status, 0);
    ASSERT_EQ(count(), 5);
    fs::resize_file(records_ / "r 2026-12.jsonl", first.size());
    append(records_ / "r 2026-12.jsonl", records::recordJsonLine(sample(6)));
    ASSERT_EQ(loadOnce().status, 0);
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(value("SELECT count(*) FROM attempts WHERE serial_number = 'A6'"), "1");
}

TEST_F(HubTest, KilledAtAnyMomentItStoresEveryRecordOnce)
{
    // Many records in several files, the loader killed again and again in
    // the middle of loading them, then let finish.
    constexpr int kStations = 6;
    constexpr int kEach = 6000;
    for (int s = 0; s < kStations; ++s) {
        std::string lines;
        for (int n = 0; n < kEach; ++n)
            lines += records::recordJsonLine(sample(n, "station " + std::to_string(s), std::to_string(n % 16)));
        append(records_ / ("station " + std::to_string(s) + " 2026-12.jsonl"), lines);
    }
    std::random_device seed;
    const unsigned chosen = seed();
    std::mt19937 random(chosen);
    SCOPED_TRACE("seed " + std::to_string(chosen));
    int killedMidway = 0;
    for (int round = 0; round < 12 && count() < kStations * kEach; ++round) {
        const long long before = std::max(count(), 0LL);
        Process hub(KORV_HUB, hubArgs());
        ASSERT_TRUE(hub.started());
        // Some rows in, the load not done: a moment in the middle of it.
        const long long target = before + std::uniform_int_distribution<long long>(1, 4000)(random);
        waitFor([&] { return count() >= target || count() == kStations * kEach; }, std::chrono::seconds(60));
        hub.signal(SIGKILL);
        ASSERT_TRUE(hub.wait(std::chrono::seconds(30)));
        killedMidway += count() < kStations * kEach ? 1 : 0;
    }
    EXPECT_GT(killedMidway, 0) << "no kill landed in the middle of a load";
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    EXPECT_EQ(count(), kStations * kEach);
    EXPECT_EQ(count("rejected_lines"), 0);
}

TEST_F(HubTest, TwoLoadersAtOnceStoreEachRecordAndEachDamagedLineOnce)
{
    for (int s = 0; s < 4; ++s) {
        std::string lines;
        for (int n = 0; n < 5000; ++n) {
            lines += records::recordJsonLine(sample(n, "station " + std::to_string(s)));
            if (n % 1000 == 999)
                lines += "damaged " + std::to_string(n) + "\n";
        }
        append(records_ / ("station " + std::to_string(s) + " 2026-12.jsonl"), lines);
    }
    Process first(KORV_HUB, hubArgs({"--once"}));
    Process second(KORV_HUB, hubArgs({"--once"}));
    EXPECT_EQ(first.wait(std::chrono::seconds(120)), 0) << first.err();
    EXPECT_EQ(second.wait(std::chrono::seconds(120)), 0) << second.err();
    EXPECT_EQ(count(), 4 * 5000);
    EXPECT_EQ(count("rejected_lines"), 4 * 5);
    // Each damaged line under its own number: the 1,001st line is the first.
    EXPECT_EQ(value("SELECT string_agg(DISTINCT line::text, ',') FROM rejected_lines"), "1001,2002,3003,4004,5005");
}

TEST_F(HubTest, TheViewerRoleReadsAndCannotWrite)
{
    append(records_ / "v 2026-12.jsonl", records::recordJsonLine(sample(1)));
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    admin().run("DROP ROLE IF EXISTS " + name_ + "_alice");
    ASSERT_FALSE(admin().run("CREATE ROLE " + name_ + "_alice LOGIN IN ROLE korvantemis_viewer"));
    {
        hub::Connection alice = connectTo(serverInfo() + " dbname=" + name_ + " user=" + name_ + "_alice");
        const auto read = alice.query("SELECT count(*) FROM attempts");
        ASSERT_TRUE(std::holds_alternative<hub::Rows>(read));
        EXPECT_EQ(std::get<hub::Rows>(read)[0][0], std::optional<std::string>("1"));
        for (const char* change :
             {"DELETE FROM attempts", "UPDATE attempts SET result = 'updated'",
              "INSERT INTO rejected_lines (file, line, byte_offset, reason, bytes) VALUES ('x', 1, 0, 'x', '')",
              "TRUNCATE record_files", "CREATE TABLE mine (x int)", "DROP TABLE attempts"}) {
            const auto refused = alice.change(change);
            ASSERT_TRUE(std::holds_alternative<hub::DbError>(refused)) << change;
            EXPECT_EQ(std::get<hub::DbError>(refused).state, "42501") << change;
        }
    }
    admin().run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    admin().run("DROP ROLE IF EXISTS " + name_ + "_alice");
}

TEST_F(HubTest, EachSchemaVersionIsAppliedOnce)
{
    ASSERT_EQ(loadOnce().status, 0) << loadOnce().err;
    const Ran again = loadOnce();
    ASSERT_EQ(again.status, 0) << again.err;
    // The server's notices of what is there already stay out of the log.
    EXPECT_EQ(again.err.find("NOTICE"), std::string::npos) << again.err;
    EXPECT_EQ(value("SELECT count(*) FROM schema_version"), std::to_string(hub::schemaVersions().size()));
    EXPECT_EQ(value("SELECT max(version) FROM schema_version"), std::to_string(hub::schemaVersions().size()));
    // The indexes the line's questions need.
    for (const char* index :
         {"attempts_time", "attempts_station_time", "attempts_result_time", "attempts_label", "label_firsts_time"})
        EXPECT_EQ(value("SELECT count(*) FROM pg_indexes WHERE indexname = $1", {index}), "1") << index;
}

// Each label's first attempt ever, whatever order the stations' files are
// read in, and made anew from the attempts when an older database is
// upgraded.
TEST_F(HubTest, EachLabelKeepsItsFirstAttempt)
{
    const auto attempt = [](int n, const std::string& station, const std::string& label, const std::string& result) {
        records::Record r = sample(n, station, std::to_string(n % 3 + 1));
        r.label = label;
        r.result = result;
        return r;
    };
    // The later station's file is read first: the first attempt arrives last.
    append(records_ / "b" / "B 2026-12.jsonl",
           records::recordJsonLine(attempt(600, "B", "K-1", "updated"))
               + records::recordJsonLine(attempt(700, "B", "K-2", "updated")));
    ASSERT_EQ(loadOnce().status, 0);
    append(records_ / "a" / "A 2026-12.jsonl",
           records::recordJsonLine(attempt(100, "A", "K-1", "no-answer"))
               + records::recordJsonLine(attempt(200, "A", "", "no-answer"))
               + records::recordJsonLine(attempt(800, "A", "K-2", "no-answer"))
               + records::recordJsonLine(attempt(50, "A", "K-3", "no-label")));
    ASSERT_EQ(loadOnce().status, 0);
    const std::string firsts
        = "SELECT string_agg(label || ' ' || slot || ' ' || result || ' ' || to_char(time AT TIME ZONE 'UTC', "
          "'HH24:MI:SS'), ', ' ORDER BY label) FROM label_firsts";
    // K-1 first failed at A; K-2 was updated at B before A's try; a
    // "no-label" attempt read no label.
    const std::string expected = "K-1 2 no-answer 21:01:40, K-2 2 updated 21:11:40";
    EXPECT_EQ(value(firsts), expected);
    // Loaded again from the start: nothing changes.
    ASSERT_EQ(db().change("DELETE FROM record_files").index(), 0U);
    ASSERT_EQ(loadOnce().status, 0);
    EXPECT_EQ(value(firsts), expected);
    // A database of the first version: the labels' firsts are made from
    // its attempts.
    ASSERT_FALSE(db().run("DROP TABLE label_firsts; DELETE FROM schema_version WHERE version = 2"));
    ASSERT_EQ(loadOnce().status, 0);
    EXPECT_EQ(value(firsts), expected);
}

TEST_F(HubTest, ADatabaseThatCannotBeReachedEndsOnceWithItsReason)
{
    const Ran ran = run(KORV_HUB,
                        {"--config", "/dev/null", "--records", records_.string(), "--database",
                         serverInfo() + " dbname=no_such_database_here", "--once"},
                        {"LANGUAGE=", "LC_ALL=C"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("no_such_database_here"), std::string::npos) << ran.err;
}

}  // namespace
}  // namespace korv::test
