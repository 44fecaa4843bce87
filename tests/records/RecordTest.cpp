#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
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
    const char* name = field == Field::Reason ? "reason" : "identity";
    return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
}

TEST(RecordFields, AreTheStableSnakeCaseNamesInTheirOrder)
{
    const std::vector<std::string> expected{"time",          "station", "slot",     "port",   "path",    "usb_id",
                                            "serial_number", "socket",  "identity", "model",  "version", "image",
                                            "image_sha256",  "result",  "reason",   "blocks", "seconds"};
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
    for (std::string* text : {&r.time, &r.station, &r.slot, &r.port, &r.path, &r.usbId, &r.serialNumber, &r.socket,
                              &r.identity, &r.model, &r.version, &r.image, &r.imageSha256, &r.result, &r.reason})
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
    std::string csv;   // the row's last two fields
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
    const auto members = test::parseFlatObject(recordJsonLine(r));
    ASSERT_TRUE(members);
    EXPECT_EQ(members->at(members->size() - 2).second + " " + members->back().second, c.json);
    const auto rows = test::parseCsv(csvRow(r));
    ASSERT_TRUE(rows);
    const std::vector<std::string>& row = rows->front();
    EXPECT_EQ(row[row.size() - 2] + " " + row.back(), c.csv);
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

}  // namespace
}  // namespace korv::records
