#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "records/Cases.h"
#include "records/Readers.h"
#include "records/Record.h"
#include "text/Encodings.h"

namespace korv::records {
namespace {

using test::Field;
using test::TextCase;

std::size_t indexOf(Field field)
{
    const std::vector<std::string>& fields = recordFields();
    const char* name = test::fieldName(field);
    return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
}

TEST(RecordFields, AreTheStableSnakeCaseNamesInTheirOrder)
{
    const std::vector<std::string> expected{
        "time",     "station", "slot",     "port",       "path",         "usb_id",    "serial_number", "socket",
        "identity", "model",   "version",  "image",      "image_sha256", "result",    "reason",        "blocks",
        "seconds",  "label",   "operator", "work_order", "attempt_id",   "station_id"};
    EXPECT_EQ(recordFields(), expected);
}

TEST(RecordFields, NameTheJsonKeysAndTheCsvHeaderInTheSameOrder)
{
    const auto members = test::parseFlatObject(recordJsonLine(test::recordWith(test::textCases().front())));
    ASSERT_TRUE(members);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *members)
        keys.push_back(key);
    EXPECT_EQ(keys, recordFields());

    const auto header = test::parseCsv(csvHeader());
    ASSERT_TRUE(header);
    ASSERT_EQ(header->size(), 1u);
    EXPECT_EQ(header->front(), recordFields());
}

class RecordTexts : public testing::TestWithParam<TextCase> {};

TEST_P(RecordTexts, JsonLineGivesTheTextBack)
{
    const TextCase& c = GetParam();
    const std::string line = recordJsonLine(test::recordWith(c));
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, ended";
    const auto members = test::parseFlatObject(line);
    ASSERT_TRUE(members) << line;
    EXPECT_EQ((*members)[indexOf(c.field)].second, c.json);
}

TEST_P(RecordTexts, CsvRowGivesTheTextBackAsNoFormula)
{
    const TextCase& c = GetParam();
    const std::string row = csvRow(test::recordWith(c));
    const auto rows = test::parseCsv(row);
    ASSERT_TRUE(rows) << row;
    ASSERT_EQ(rows->size(), 1u) << row;
    ASSERT_EQ(rows->front().size(), recordFields().size());
    EXPECT_EQ(rows->front()[indexOf(c.field)], c.csv);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordTexts, testing::ValuesIn(test::textCases()),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Every byte value in every text field: the line is valid UTF-8 and valid
// JSON, and the row valid CSV.
TEST(RecordFormats, AnyBytesInEveryFieldGiveValidUtf8JsonAndCsv)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    Record r;
    for (std::string* text :
         {&r.time,   &r.station,  &r.slot,      &r.port,      &r.path,      &r.usbId,       &r.serialNumber,
          &r.socket, &r.identity, &r.model,     &r.version,   &r.image,     &r.imageSha256, &r.result,
          &r.reason, &r.label,    &r.operator_, &r.workOrder, &r.attemptId, &r.stationId})
        *text = bytes;
    for (const std::string& out : {recordJsonLine(r), csvRow(r)}) {
        std::string_view rest = out;
        while (!rest.empty()) {
            const std::size_t length = utf8SequenceLength(rest);
            ASSERT_NE(length, 0u) << "not UTF-8 at " << out.size() - rest.size();
            rest.remove_prefix(length);
        }
    }
    const auto members = test::parseFlatObject(recordJsonLine(r));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->size(), recordFields().size());
    const auto rows = test::parseCsv(csvRow(r));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().size(), recordFields().size());
}

struct NumberCase {
    const char* name;
    int blocks;
    double seconds;
    std::string json;  // "blocks" and "seconds" as the line writes them
    std::string csv;   // the row's fields "blocks" and "seconds"
};

void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(RecordNumbers, AreWrittenAsNumbersWithOneDecimal)
{
    const NumberCase& c = GetParam();
    Record r = test::recordWith(test::textCases().front());
    r.blocks = c.blocks;
    r.seconds = c.seconds;
    const std::vector<std::string>& fields = recordFields();
    const auto blocks = static_cast<std::size_t>(std::find(fields.begin(), fields.end(), "blocks") - fields.begin());
    ASSERT_EQ(fields.at(blocks + 1), "seconds");
    const auto members = test::parseFlatObject(recordJsonLine(r));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->at(blocks).second + " " + members->at(blocks + 1).second, c.json);
    const auto rows = test::parseCsv(csvRow(r));
    ASSERT_TRUE(rows);
    const std::vector<std::string>& row = rows->front();
    EXPECT_EQ(row.at(blocks) + " " + row.at(blocks + 1), c.csv);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordNumbers,
                         testing::Values(NumberCase{"whole_update", 508, 34.06, "508 34.1", "508 34,1"},
                                         NumberCase{"rounded_down", 0, 0.04, "0 0.0", "0 0,0"},
                                         NumberCase{"long", 3, 1234.55, "3 1234.5", "3 1234,5"},
                                         NumberCase{"not_a_time", 1, std::numeric_limits<double>::quiet_NaN(), "1 0.0",
                                                    "1 0,0"},
                                         NumberCase{"negative", 2, -3.0, "2 0.0", "2 0,0"}),
                         [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(RecordFormats, CsvLinesEndInCrLf)
{
    EXPECT_EQ(csvHeader().substr(csvHeader().size() - 2), "\r\n");
    const std::string row = csvRow(test::recordWith(test::textCases().front()));
    EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
    EXPECT_EQ(row.find('\n'), row.size() - 1);
}

// A record as it is read back: one whose texts the line holds as they are.
Record cleanRecord()
{
    Record r = test::recordWith(test::textCases().front());
    r.seconds = 34.1;
    r.identity = "\xCA\xCE\xD0\xC2\xC0\xCD\xD2\xC5\xCC\xC8\xD1 KV-12 8.6\x98";
    r.reason = "Нет \"ответа\"\n\t\x01\x7F\\";
    return r;
}

TEST(RecordLine, ReadsBackTheRecordItWasWrittenFrom)
{
    const Record record = cleanRecord();
    const std::string line = recordJsonLine(record);
    EXPECT_EQ(readRecordLine(line), record) << line;
    EXPECT_EQ(readRecordLine(std::string_view(line).substr(0, line.size() - 1)), record) << "without its newline";
}

// Lines written by earlier versions end after the seconds (before label,
// operator and work_order were) or after the work order (before the ids
// were): each is read with the fields it lacks empty.
struct OlderLine {
    const char* name;
    const char* endsBefore;  // the first key it lacks
    std::vector<std::string Record::*> lacking;
};

void PrintTo(const OlderLine& c, std::ostream* out)
{
    *out << c.name;
}

class OlderLines : public testing::TestWithParam<OlderLine> {};

TEST_P(OlderLines, AreReadWithTheFieldsTheyLackEmpty)
{
    Record record = cleanRecord();
    const std::string line = recordJsonLine(record);
    const std::size_t later = line.find(std::string(",\"") + GetParam().endsBefore + "\":");
    ASSERT_NE(later, std::string::npos) << line;
    const std::string older = line.substr(0, later) + "}\n";
    for (std::string Record::*field : GetParam().lacking)
        (record.*field).clear();
    EXPECT_EQ(readRecordLine(older), record) << older;
    EXPECT_EQ(readRecordLine(std::string_view(older).substr(0, older.size() - 1)), record) << "without its newline";
    // Written again, it gains them empty, and the line reads as the record.
    EXPECT_EQ(readRecordLine(recordJsonLine(record)), record);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OlderLines,
    testing::Values(OlderLine{"before_the_scanned_fields",
                              "label",
                              {&Record::label, &Record::operator_, &Record::workOrder, &Record::attemptId,
                               &Record::stationId}},
                    OlderLine{"before_the_ids", "attempt_id", {&Record::attemptId, &Record::stationId}}),
    [](const testing::TestParamInfo<OlderLine>& info) { return std::string(info.param.name); });

// Both ids are in the JSON line and in the CSV row, each in its column.
TEST(RecordLine, CarriesBothIdsInJsonAndCsv)
{
    const Record record = cleanRecord();
    const auto members = test::parseFlatObject(recordJsonLine(record));
    ASSERT_TRUE(members);
    const auto rows = test::parseCsv(csvRow(record));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    const std::vector<std::string>& row = rows->front();
    ASSERT_EQ(row.size(), recordFields().size());
    const std::pair<std::string, std::string> ids[]
        = {{"attempt_id", record.attemptId}, {"station_id", record.stationId}};
    for (const auto& [name, value] : ids) {
        const std::string& key = name;
        const std::string& id = value;
        ASSERT_FALSE(id.empty());
        const auto member
            = std::find_if(members->begin(), members->end(), [&key](const auto& m) { return m.first == key; });
        ASSERT_NE(member, members->end()) << key;
        EXPECT_EQ(member->second, id) << key;
        const auto column = std::find(recordFields().begin(), recordFields().end(), key) - recordFields().begin();
        EXPECT_EQ(row[static_cast<std::size_t>(column)], id) << key;
    }
}

// Whatever a record held, its line read back writes the same line again.
TEST_P(RecordTexts, JsonLineReadsBackAsTheSameLine)
{
    const std::string line = recordJsonLine(test::recordWith(GetParam()));
    const std::optional<Record> read = readRecordLine(line);
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(recordJsonLine(*read), line);
}

struct DamagedLine {
    const char* name;
    std::string line;
};

void PrintTo(const DamagedLine& c, std::ostream* out)
{
    *out << c.name;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

const std::string kLine = recordJsonLine(cleanRecord());

class DamagedLines : public testing::TestWithParam<DamagedLine> {};

TEST_P(DamagedLines, GiveNoRecord)
{
    ASSERT_NE(GetParam().line, kLine) << "the damage was made";
    EXPECT_FALSE(readRecordLine(GetParam().line)) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLines,
    testing::Values(
        DamagedLine{"empty", ""}, DamagedLine{"cut_in_a_text", kLine.substr(0, 40)},
        DamagedLine{"cut_in_a_number", kLine.substr(0, kLine.size() - 4)},
        DamagedLine{"cut_before_its_end", kLine.substr(0, kLine.size() - 2)},
        DamagedLine{"not_utf8", replaced(kLine, "Нет", "\xD0\x9D\xFF")},
        DamagedLine{"overlong_utf8",
                    replaced(kLine, "firmware",
                             "\xC0\xAF"
                             "firmware")},
        DamagedLine{"raw_control_character", replaced(kLine, "firmware", "firm\x01ware")},
        DamagedLine{"text_where_a_number_is", replaced(kLine, R"("blocks":17)", R"("blocks":"17")")},
        DamagedLine{"number_where_a_text_is", replaced(kLine, R"("slot":"A1")", R"("slot":1)")},
        DamagedLine{"null_text", replaced(kLine, R"("slot":"A1")", R"("slot":null)")},
        DamagedLine{"missing_key", replaced(kLine, R"("slot":"A1",)", "")},
        DamagedLine{"keys_out_of_order",
                    replaced(replaced(kLine, R"("slot":"A1",)", ""), R"("port")", R"("port":"COM33","slot":"A1")")},
        DamagedLine{"unknown_key", replaced(kLine, R"("slot")", R"("slots")")},
        DamagedLine{"extra_key",
                    replaced(kLine, "}\n",
                             R"(,"extra":1})"
                             "\n")},
        DamagedLine{"extra_bytes", kLine.substr(0, kLine.size() - 1) + " \n"},
        DamagedLine{"two_records", kLine + kLine},
        DamagedLine{"blocks_with_a_sign", replaced(kLine, R"("blocks":17)", R"("blocks":+17)")},
        DamagedLine{"blocks_too_large", replaced(kLine, R"("blocks":17)", R"("blocks":99999999999)")},
        DamagedLine{"seconds_with_two_decimals", replaced(kLine, R"("seconds":34.1)", R"("seconds":34.10)")},
        DamagedLine{"seconds_negative", replaced(kLine, R"("seconds":34.1)", R"("seconds":-1.0)")},
        DamagedLine{"unknown_escape", replaced(kLine, "firmware", R"(firm\qware)")},
        DamagedLine{"unicode_escape_of_a_letter", replaced(kLine, "firmware", R"(firm\u0041ware)")},
        DamagedLine{"unicode_escape_cut", replaced(kLine, "firmware", R"(firm\u00)")},
        DamagedLine{"device_word_not_in_cp1251", replaced(kLine, "KV-12 8.6", "KV-12 \xE2\x98\x83")},
        DamagedLine{"no_braces", kLine.substr(1, kLine.size() - 3)},
        DamagedLine{"later_fields_cut_after_the_label", kLine.substr(0, kLine.find(R"(,"operator":)")) + "}\n"},
        DamagedLine{"later_fields_without_the_label", replaced(kLine, R"("label":"KV00012345",)", "")},
        DamagedLine{"old_line_with_a_comma_after_the_seconds", kLine.substr(0, kLine.find(R"(,"label":)")) + ",}\n"},
        DamagedLine{"label_as_a_number", replaced(kLine, R"("label":"KV00012345")", R"("label":12345)")},
        DamagedLine{"attempt_id_as_a_number",
                    replaced(kLine, R"("attempt_id":"5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13")", R"("attempt_id":5)")},
        DamagedLine{"attempt_id_null",
                    replaced(kLine, R"("attempt_id":"5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13")", R"("attempt_id":null)")},
        DamagedLine{"station_id_as_an_object",
                    replaced(kLine, R"("station_id":"c8d2a4f6-1e3b-4a5c-b7d9-0f2e4a6c8b1d")", R"("station_id":{})")},
        DamagedLine{"ids_cut_after_the_attempt_id", kLine.substr(0, kLine.find(R"(,"station_id":)")) + "}\n"},
        DamagedLine{"ids_without_the_attempt_id",
                    replaced(kLine, R"("attempt_id":"5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13",)", "")},
        DamagedLine{"old_line_with_a_comma_after_the_work_order",
                    kLine.substr(0, kLine.find(R"(,"attempt_id":)")) + ",}\n"}),
    [](const testing::TestParamInfo<DamagedLine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korv::records
