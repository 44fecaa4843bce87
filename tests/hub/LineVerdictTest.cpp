/*
 * Checks how one station line becomes a verdict. utcTimeOf turns a record's local time and offset
 * into a UTC text. readAttempt parses a JSON line into either an Attempt or a Rejection: the
 * Attempt holds the record, with its device words converted to UTF-8, and its UTC time, and the
 * Rejection holds a reason. derivedAttemptId makes a repeatable UUID from a record's fields.
 */
#include "hub/LineVerdict.h"

#include <gtest/gtest.h>

namespace korv::hub {
namespace {

TEST(UtcTime, TakesARecordsLocalTimeWithItsOffset)
{
    struct Case {
        const char* local;
        const char* utc;
    };
    // A valid time gives "YYYY-MM-DD HH:MM:SS+00" with the offset taken off, so 01:30 at +05:30
    // becomes 20:00 of the day before, and a leap second 60 is held at 59 of the same minute. 29
    // February of a non-leap year, month 13, a space for T, hour 24, a one-digit offset hour, no
    // offset, a signed year and an empty text all give an empty result.
    for (const Case& c : std::initializer_list<Case>{
             {"2026-12-14T09:03:05+03:00", "2026-12-14 06:03:05+00"},
             {"2026-01-01T01:30:00+05:30", "2025-12-31 20:00:00+00"},
             {"2026-12-31T23:59:59-02:00", "2027-01-01 01:59:59+00"},
             {"2028-02-29T12:00:00Z", "2028-02-29 12:00:00+00"},
             {"2026-06-30T23:59:60+00:00", "2026-06-30 23:59:59+00"},
             {"2026-02-29T12:00:00+03:00", ""},
             {"2026-13-01T12:00:00+03:00", ""},
             {"2026-12-14 09:03:05+03:00", ""},
             {"2026-12-14T24:00:00+03:00", ""},
             {"2026-12-14T09:03:05+3:00", ""},
             {"2026-12-14T09:03:05", ""},
             {"-026-12-14T09:03:05+03:00", ""},
             {"", ""},
         }) {
        EXPECT_EQ(utcTimeOf(c.local), c.utc) << c.local;
    }
}

// Builds a record whose identity and model hold non-ASCII bytes in the station's code page, so
// that readAttempt's conversion to UTF-8 can be checked.
records::Record sample()
{
    records::Record r;
    r.time = "2026-12-14T09:03:05+03:00";
    r.station = "Стенд 1";
    r.slot = "2";
    r.port = "COM7";
    r.identity = "KORV \xCA\xC2-12 8.6";  // Cyrillic in Windows-1251
    r.model = "\xCA\xC2-12";
    r.version = "8.6";
    r.result = "updated";
    r.blocks = 1016;
    r.seconds = 34.1;
    return r;
}

TEST(ReadAttempt, AStationsLineGivesItsRecordWithTheDevicesWordsInUtf8)
{
    const records::Record r = sample();
    const auto verdict = readAttempt(records::recordJsonLine(r));
    ASSERT_TRUE(std::holds_alternative<Attempt>(verdict));
    const Attempt& a = std::get<Attempt>(verdict);
    EXPECT_EQ(a.record.identity, "KORV КВ-12 8.6");
    EXPECT_EQ(a.record.model, "КВ-12");
    EXPECT_EQ(a.record.slot, "2");
    // The local time at +03:00 comes back three hours earlier in UTC.
    EXPECT_EQ(a.utcTime, "2026-12-14 06:03:05+00");
}

TEST(ReadAttempt, KeysInAnotherOrderAndFieldsOfALaterVersionCount)
{
    // Keys in a shuffled order and an unknown "future" object are accepted, and a line that
    // carries its own attempt_id keeps it and is not marked derivedId.
    const auto verdict = readAttempt(
        R"({"result":"updated","time":"2026-12-14T09:03:05+03:00","station":"S","slot":"1","port":"p","path":"p",)"
        R"("usb_id":"","serial_number":"","socket":"","identity":"","model":"","version":"","image":"built-in",)"
        R"("image_sha256":"","reason":"","blocks":3,"seconds":1.5,"future":{"x":1},)"
        R"("attempt_id":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
    ASSERT_TRUE(std::holds_alternative<Attempt>(verdict));
    EXPECT_EQ(std::get<Attempt>(verdict).record.attemptId, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_FALSE(std::get<Attempt>(verdict).derivedId);
    EXPECT_EQ(std::get<Attempt>(verdict).record.blocks, 3);
}

TEST(ReadAttempt, RefusesWhatIsNoRecordAndSaysWhy)
{
    const std::string good = records::recordJsonLine(sample());
    // Strips the good line's final newline and replaces the first occurrence of from with to, so
    // each case breaks one field of an otherwise valid line; an empty to removes the field
    // together with its comma.
    auto with = [&good](const std::string& from, const std::string& to) {
        std::string line = good.substr(0, good.size() - 1);
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    struct Case {
        std::string line;
        const char* reason;
    };
    // The reasons tell apart a line that is no JSON object, bytes that are not UTF-8, a missing
    // field and a field of the wrong kind. Null counts as not a text, and both -1 and 10.5 are
    // refused as blocks.
    for (const Case& c : std::vector<Case>{
             {"", "not a JSON object"},
             {"{", "not a JSON object"},
             {"\"text\"", "not a JSON object"},
             {with("\"Стенд 1\"", "\"\xFF\""), "not UTF-8"},
             {with("\"slot\":\"2\"", "\"slot\":2"), "the field \"slot\" is not a text"},
             {with("\"slot\":\"2\",", ""), "the field \"slot\" is missing"},
             {with("\"blocks\":1016", "\"blocks\":-1"), "the field \"blocks\" is not a whole number of blocks"},
             {with("\"blocks\":1016", "\"blocks\":10.5"), "the field \"blocks\" is not a whole number of blocks"},
             {with("\"seconds\":34.1", "\"seconds\":\"34\""), "the field \"seconds\" is not a number of seconds"},
             {with("\"seconds\":34.1,", ""), "the field \"seconds\" is missing"},
             {with("\"time\":\"2026-12-14T09:03:05+03:00\"", "\"time\":\"yesterday\""),
              "the field \"time\" is not a time with its offset"},
             {with("\"result\":\"updated\"", "\"result\":null"), "the field \"result\" is not a text"},
             {with("\"attempt_id\":\"\"", "\"attempt_id\":\"not-a-uuid\""), "the field \"attempt_id\" is not a UUID"},
         }) {
        const auto verdict = readAttempt(c.line);
        ASSERT_TRUE(std::holds_alternative<Rejection>(verdict)) << c.line;
        EXPECT_EQ(std::get<Rejection>(verdict).reason, c.reason) << c.line;
    }
}

TEST(DerivedAttemptId, IsAStableUuidOfTheStationSlotTimeAndPort)
{
    const records::Record r = sample();
    const std::string id = derivedAttemptId(r);
    EXPECT_EQ(id, derivedAttemptId(r));
    ASSERT_EQ(id.size(), 36u);
    // Index 14 is the version digit and index 19 the variant digit of the UUID's text, which must
    // be one of 8, 9, a and b.
    EXPECT_EQ(id[14], '8');  // version 8
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    // Appending to any one of the four fields gives a different id.
    for (std::string records::Record::*field :
         {&records::Record::station, &records::Record::slot, &records::Record::time, &records::Record::port}) {
        records::Record other = r;
        other.*field += "x";
        EXPECT_NE(derivedAttemptId(other), id);
    }
    // Fields are kept apart: moving a character from one to the next is another attempt.
    records::Record shifted = r;
    // "Стенд 1" with slot "2" and "Стенд " with slot "12" join into the same characters, so the id
    // must keep the boundaries between fields.
    shifted.station = "Стенд ";
    shifted.slot = "12";
    EXPECT_NE(derivedAttemptId(shifted), id);
    // The result does not make another attempt of it.
    records::Record result = r;
    result.result = "timeout";
    EXPECT_EQ(derivedAttemptId(result), id);
}

}  // namespace
}  // namespace korv::hub
