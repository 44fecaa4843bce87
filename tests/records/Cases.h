#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "records/Record.h"

namespace korv::records::test {

// Which field a case's text is put in: the program's own words are UTF-8,
// the device's are Windows-1251.
enum class Field { Reason, Identity };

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
        {"formula_equals", Field::Reason, "=1+2", "=1+2", "'=1+2"},
        {"formula_plus", Field::Reason, "+7 900", "+7 900", "'+7 900"},
        {"formula_minus", Field::Reason, "-5", "-5", "'-5"},
        {"formula_at", Field::Reason, "@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
        {"formula_after_tab", Field::Reason, "\t=1", "\t=1", "'\t=1"},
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
         "'=HYPERLINK(\"http://x\";\"ок\")"},
        {"device_semicolons_and_lines", Field::Identity, "a;b\r\nc\"d", "a;b\r\nc\"d", "a;b\r\nc\"d"},
        {"empty", Field::Reason, "", "", ""},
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
    (c.field == Field::Reason ? r.reason : r.identity) = c.input;
    return r;
}

}  // namespace korv::records::test
