#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "records/Record.h"

namespace korv::records::test {

// Which field a case's text is put in: the program's own words are UTF-8,
// the device's are Windows-1251; a label, a badge and a work order are
// scanned, as UTF-8 from a label nobody vouches for; the ids are the
// program's own.
enum class Field { Reason, Identity, Version, Label, Operator, WorkOrder, AttemptId, StationId };

inline const char* fieldName(Field field)
{
    switch (field) {
    case Field::Reason:
        return "reason";
    case Field::Identity:
        return "identity";
    case Field::Version:
        return "version";
    case Field::Label:
        return "label";
    case Field::Operator:
        return "operator";
    case Field::WorkOrder:
        return "work_order";
    case Field::AttemptId:
        return "attempt_id";
    case Field::StationId:
        return "station_id";
    }
    return "";
}

// A text as a record holds it, and as a reader of each file must get it
// back: the JSON line keeps it as it is (in UTF-8), the CSV row keeps it
// from becoming a formula.
struct TextCase {
    const char* name;
    Field field;
    std::string input;
    std::string json;
    std::string csv;
};

inline void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

inline const std::vector<TextCase>& textCases()
{
    static const std::vector<TextCase> kCases{
        {"plain", Field::Reason, "No reply", "No reply", "No reply"},
        {"semicolon", Field::Reason, "a;b", "a;b", "a;b"},
        {"quotes", Field::Reason, R"(say "hi")", R"(say "hi")", R"(say "hi")"},
        {"line_feed", Field::Reason, "one\ntwo", "one\ntwo", "one\ntwo"},
        {"cr_lf", Field::Reason, "one\r\ntwo", "one\r\ntwo", "one\r\ntwo"},
        {"backslash", Field::Reason, R"(C:\img\a.bin)", R"(C:\img\a.bin)", R"(C:\img\a.bin)"},
        {"control_bytes", Field::Reason,
         "a\x01\x1F\x7F"
         "b",
         "a\x01\x1F\x7F"
         "b",
         "a\x01\x1F\x7F"
         "b"},
        {"blanks_at_edges", Field::Reason, " padded\t", " padded\t", " padded\t"},
        {"formula_equals", Field::Reason, "=1+2", "=1+2",
         "\u2060"
         "=1+2"},
        {"formula_plus", Field::Reason, "+7 900", "+7 900",
         "\u2060"
         "+7 900"},
        {"formula_minus", Field::Reason, "-5", "-5",
         "\u2060"
         "-5"},
        {"formula_at", Field::Reason, "@SUM(A1)", "@SUM(A1)",
         "\u2060"
         "@SUM(A1)"},
        {"formula_after_tab", Field::Reason, "\t=1", "\t=1",
         "\u2060"
         "\t=1"},
        {"cyrillic", Field::Reason, "Нет ответа", "Нет ответа", "Нет ответа"},
        {"invalid_utf8", Field::Reason,
         "a\xFF\xC3"
         "b\xED\xA0\x80",
         "a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD", "a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD"},
        {"cp1251_identity", Field::Identity, "\xCA\xCE\xD0\xC2\xC0\xCD\xD2\xC5\xCC\xC8\xD1 \xEA\xE2-12",
         "КОРВАНТЕМИС кв-12", "КОРВАНТЕМИС кв-12"},
        {"cp1251_undefined_byte", Field::Identity,
         "a\x98"
         "b",
         "a\uFFFDb", "a\uFFFDb"},
        {"device_formula", Field::Identity, "=HYPERLINK(\"http://x\";\"\xEE\xEA\")", "=HYPERLINK(\"http://x\";\"ок\")",
         "\u2060"
         "=HYPERLINK(\"http://x\";\"ок\")"},
        {"device_semicolons_and_lines", Field::Identity, "a;b\r\nc\"d", "a;b\r\nc\"d", "a;b\r\nc\"d"},
        {"empty", Field::Reason, "", "", ""},
        // A device's words that a spreadsheet would take for a number or a
        // date keep being text; those with letters are left as they are.
        {"version_day_month", Field::Version, "8.6", "8.6",
         "\u2060"
         "8.6"},
        {"version_three_parts", Field::Version, "1.2.3", "1.2.3",
         "\u2060"
         "1.2.3"},
        {"version_leading_zero", Field::Version, "01", "01",
         "\u2060"
         "01"},
        {"version_with_dash", Field::Version, "12-5", "12-5",
         "\u2060"
         "12-5"},
        {"version_formula", Field::Version, "=1+1", "=1+1",
         "\u2060"
         "=1+1"},
        {"version_negative", Field::Version, "-3", "-3",
         "\u2060"
         "-3"},
        {"version_decimal_comma", Field::Version, "8,6", "8,6",
         "\u2060"
         "8,6"},
        {"version_time", Field::Version, "10:30", "10:30",
         "\u2060"
         "10:30"},
        {"version_exponent", Field::Version, "1e5", "1e5",
         "\u2060"
         "1e5"},
        {"version_with_letters", Field::Version, "KV-12", "KV-12", "KV-12"},
        {"version_with_a_letter", Field::Version, "8.6b", "8.6b", "8.6b"},
        {"version_no_digit", Field::Version, "e.e", "e.e", "e.e"},
        {"version_empty", Field::Version, "", "", ""},
        // Scanned codes are written after the numbers, each as hostile as a
        // device's words.
        {"label_digits", Field::Label, "0012345678", "0012345678",
         "\u2060"
         "0012345678"},
        {"label_formula", Field::Label, "=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0",
         "\u2060"
         "=cmd|' /C calc'!A0"},
        {"label_separators", Field::Label, "KV;12\"7\"", "KV;12\"7\"", "KV;12\"7\""},
        {"label_invalid_utf8", Field::Label,
         "KV\xFF"
         "1",
         "KV\uFFFD"
         "1",
         "KV\uFFFD"
         "1"},
        {"label_empty", Field::Label, "", "", ""},
        {"operator_cyrillic", Field::Operator, "Иванова А. П.", "Иванова А. П.", "Иванова А. П."},
        {"operator_blanks_and_line", Field::Operator, " Петров\n", " Петров\n", " Петров\n"},
        {"work_order_date", Field::WorkOrder, "14.12.2026", "14.12.2026",
         "\u2060"
         "14.12.2026"},
        {"work_order_plus", Field::WorkOrder, "+WO-7", "+WO-7",
         "\u2060"
         "+WO-7"},
        // The ids come last; one of only digits and hyphens would read as a
        // number to a spreadsheet like any other text.
        {"attempt_id", Field::AttemptId, "9f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f", "9f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f",
         "9f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f"},
        {"attempt_id_digits", Field::AttemptId, "12345678-1234-4123-8123-123456789012",
         "12345678-1234-4123-8123-123456789012",
         "\u2060"
         "12345678-1234-4123-8123-123456789012"},
        {"station_id", Field::StationId, "0e2f4a6c-8b1d-8f3e-a5c7-9d0b2e4f6a8c", "0e2f4a6c-8b1d-8f3e-a5c7-9d0b2e4f6a8c",
         "0e2f4a6c-8b1d-8f3e-a5c7-9d0b2e4f6a8c"},
        {"station_id_empty", Field::StationId, "", "", ""},
    };
    return kCases;
}

// A whole record with every field set, the case's text in its field.
inline Record recordWith(const TextCase& c)
{
    Record r;
    r.time = "2026-12-14T09:03:05+03:00";
    r.station = "Линия 2";
    r.slot = "A1";
    r.port = "COM33";
    r.path = "/dev/ttyUSB0";
    r.usbId = "0403:6001";
    r.serialNumber = "FT1234";
    r.socket = "1-1.2";
    r.identity = "KORVANTEMIS KV-12 8.6";
    r.model = "KV-12";
    r.version = "8.6";
    r.image = "firmware.bin";
    r.imageSha256 = std::string(64, 'a');
    r.result = "no-reply";
    r.blocks = 17;
    r.seconds = 34.06;
    r.label = "KV00012345";
    r.operator_ = "Иванова";
    r.workOrder = "WO-2026-117";
    r.attemptId = "5b0e8c1a-7d3f-4e29-9a61-2c4b8f0d7e13";
    r.stationId = "c8d2a4f6-1e3b-4a5c-b7d9-0f2e4a6c8b1d";
    std::string* const fields[]
        = {&r.reason, &r.identity, &r.version, &r.label, &r.operator_, &r.workOrder, &r.attemptId, &r.stationId};
    *fields[static_cast<int>(c.field)] = c.input;
    return r;
}

}  // namespace korv::records::test
