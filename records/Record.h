#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::records {

// One attempt at a slot, as the line's records keep it. Texts are UTF-8,
// except the device's own words, which are kept as the device sent them
// (Windows-1251 bytes) and converted where they are written.
struct Record {
    std::string time;     // local, with its offset: "2026-12-14T09:03:05+03:00"
    std::string station;  // the station's name
    std::string slot;     // the slot's name
    std::string port;     // "COM33", or the device path when the port has no name
    std::string path;     // the device path
    std::string usbId;    // the adapter's "0403:6001", empty when not USB or unknown
    std::string serialNumber;
    std::string socket;    // where the adapter is plugged in, as a station file binds a slot to it
    std::string identity;  // the identity reply as received (Windows-1251), empty when none
    std::string model;     // its second word: the model (Windows-1251)
    std::string version;   // its third word: the version before the update (Windows-1251)
    std::string image;     // the image's name: its file name, or "built-in"
    std::string imageSha256;
    std::string result;  // the result's stable code: "updated", "wrong-device", ...
    std::string reason;  // why, in the user's language; empty when updated
    int blocks = 0;      // acknowledged by the device
    double seconds = 0;  // from the port's opening to the end of the attempt
    // Added after the others, so that a file begun before them keeps its
    // columns: its CSV header stays, and newer rows carry more fields at
    // their end (a records file is never rewritten). Empty when the station
    // does not use them, and in lines written before them.
    std::string label;      // the device's label as scanned (UTF-8)
    std::string operator_;  // the operator signed in: "operator"
    std::string workOrder;  // "work_order"
    // The attempt's own UUID (version 4), made when its job started, unique
    // across every station: "attempt_id".
    std::string attemptId;
    // The station file's station_id, which tells apart two stations of one
    // name: "station_id".
    std::string stationId;

    friend bool operator==(const Record&, const Record&) = default;
};

// The fields' names, in the order that CSV columns and JSON keys take.
const std::vector<std::string>& recordFields();

// One JSON object on one line, ending in a newline, its keys those of
// recordFields() in their order. Every text is a JSON string, an empty one
// "" (never null), so that a script meets one type for each key; blocks is
// a whole number, seconds a number with one decimal. The output is valid
// UTF-8 whatever the record holds: the device's words are converted from
// Windows-1251, a byte of another text that is no part of well-formed UTF-8
// becomes U+FFFD, and control characters are escaped.
std::string recordJsonLine(const Record& record);

// What an earlier record tells of its attempt: enough to count it again.
struct RecordOutline {
    std::string time;
    std::string slot;
    std::string result;

    friend bool operator==(const RecordOutline&, const RecordOutline&) = default;
};

// Reads back a line that recordJsonLine() wrote; none when it is not one
// (a line cut short by a failed write, or written by something else).
std::optional<RecordOutline> outlineOf(std::string_view jsonLine);

// Reads back a whole record from a line that recordJsonLine() wrote, with or
// without its newline, also one written before label, operator and
// work_order were, or before attempt_id and station_id were (those then
// empty): the record it was written from, the device's words
// in Windows-1251 again and the seconds in tenths, so that writing it again
// gives the same line. None for any other line, without fault whatever its
// bytes: one cut short, not UTF-8, with a key missing, out of order or of
// another type, a device's word that Windows-1251 cannot hold, a number not
// written as the record writes it, or bytes after its end.
std::optional<Record> readRecordLine(std::string_view jsonLine);

// CSV as a spreadsheet on a Russian Windows opens it: fields separated by
// ';', each quoted where RFC 4180 says (one that holds ';', '"', CR or LF,
// or begins or ends with a blank), a line ending CR LF. The header row, and
// the byte order mark that a new file begins with. Texts are UTF-8 as in the
// JSON line. Seconds have a decimal comma ("34,1"), which a Russian
// spreadsheet reads as a number.
//
// Every text stays a text that shows as it is, whatever it holds. A text
// that a spreadsheet would take for a formula (one that begins with '=',
// '+', '-', '@', a tab or CR) or for a number, a date or a time (digits with
// only ". , : / - + e E %" and blanks: a version "8.6", "1.2.3", "01",
// "12-5", a USB id "0403:6001") begins with kCsvTextMark, U+2060 WORD JOINER:
// a character of no width that no spreadsheet reads as part of a number or
// a formula, so Excel and LibreOffice both keep the cell as text and show
// just the device's characters, and a script reading the CSV finds the mark
// as the first character of such a field (the JSON line holds the words
// alone). The ways a spreadsheet is usually told "text" were weighed:
//   - an apostrophe: LibreOffice opening a CSV shows it as a character
//     ("'8.6");
//   - ="8.6": a formula, which the records must never hold;
//   - a leading tab: LibreOffice keeps it as a visible indent, and it is
//     itself one of the characters that begin a formula to some readers.
// Texts with other letters ("KV-12") are left as they are: no spreadsheet
// takes them for anything but text.
inline constexpr std::string_view kCsvTextMark = "\xE2\x81\xA0";
std::string csvHeader();
std::string csvRow(const Record& record);
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace korv::records
