#include "records/Record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "text/Encodings.h"
#include "text/JsonString.h"

namespace korv::records {
namespace {

// Every text leaves here as valid UTF-8: the device's words are converted
// from Windows-1251, and in the program's own texts a byte that belongs to
// no well-formed sequence becomes U+FFFD, so that no reader stumbles over
// one odd byte.
std::string validUtf8(std::string_view bytes)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) {
            out += kReplacement;
            bytes.remove_prefix(1);
        } else {
            out += bytes.substr(0, length);
            bytes.remove_prefix(length);
        }
    }
    return out;
}

// The fields' texts before the numbers in their order, each as valid
// UTF-8; the numbers are written by each format in its own way.
std::vector<std::string> texts(const Record& r)
{
    return {validUtf8(r.time),        validUtf8(r.station),  validUtf8(r.slot),         validUtf8(r.port),
            validUtf8(r.path),        validUtf8(r.usbId),    validUtf8(r.serialNumber), validUtf8(r.socket),
            cp1251ToUtf8(r.identity), cp1251ToUtf8(r.model), cp1251ToUtf8(r.version),   validUtf8(r.image),
            validUtf8(r.imageSha256), validUtf8(r.result),   validUtf8(r.reason)};
}

// The texts after the numbers, added later, so that older files keep
// their columns.
std::vector<std::string> laterTexts(const Record& r)
{
    return {validUtf8(r.label), validUtf8(r.operator_), validUtf8(r.workOrder), validUtf8(r.attemptId),
            validUtf8(r.stationId)};
}

// Seconds with one decimal, whatever the C locale says; a value that is no
// time (negative, not finite) is written as 0.0 rather than as a word that
// no reader takes for a number.
std::string tenths(double seconds, char point)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    char buffer[32];
    const auto [end, error] = std::to_chars(std::begin(buffer), std::end(buffer), seconds, std::chars_format::fixed, 1);
    if (error != std::errc())
        return std::string("0") + point + "0";
    std::string out(std::begin(buffer), end);
    for (char& c : out) {
        if (c == '.')
            c = point;
    }
    return out;
}

// A spreadsheet takes a cell that begins with one of these for a formula
// (a tab or CR before one as well): the device's words come from a device
// nobody vouches for.
bool startsLikeFormula(std::string_view text)
{
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A spreadsheet opening the file takes a cell of digits and these for a
// number, a date or a time, each in some regional setting: "8.6" is the 8th
// of June to Excel in Russian, "1.2.3" a date to LibreOffice, "01" the
// number 1 to both.
bool looksLikeNumber(std::string_view text)
{
    return text.find_first_of("0123456789") != std::string_view::npos
        && text.find_first_not_of("0123456789.,:/-+ eE%") == std::string_view::npos;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string csvField(std::string_view text)
{
    std::string value;
    if (startsLikeFormula(text) || looksLikeNumber(text))
        value += kCsvTextMark;
    value += text;
    const bool blankAtEdge = !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
    if (!blankAtEdge && value.find_first_of(";\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// A JSON string's text from just past its opening quote, as this file
// writes them: its escapes undone; none when it does not end.
std::optional<std::string> jsonStringAt(std::string_view line, std::size_t& at)
{
    std::string text;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"')
            return text;
        if (c != '\\') {
            text += c;
            continue;
        }
        if (at >= line.size())
            return std::nullopt;
        switch (line[at++]) {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            // Only control characters are written so: four hex digits below 0x20.
            unsigned value = 0;
            const std::string_view digits = line.substr(at, 4);
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
            if (digits.size() != 4 || error != std::errc() || end != digits.data() + 4 || value >= 0x80)
                return std::nullopt;
            text += static_cast<char>(value);
            at += 4;
            break;
        }
        default:
            text += line[at - 1];
        }
    }
    return std::nullopt;
}

// A JSON string exactly as jsonString() writes a text that is valid UTF-8,
// from its opening quote at line[at]: its text, and at past its closing
// quote; none for anything jsonString() would not have written.
std::optional<std::string> strictJsonString(std::string_view line, std::size_t& at)
{
    if (at >= line.size() || line[at] != '"')
        return std::nullopt;
    std::string text;
    ++at;
    while (at < line.size()) {
        // Printable ASCII other than the quote and the backslash stands for
        // itself: taken a run at a time, as most of a record is.
        std::size_t plain = at;
        while (plain < line.size() && line[plain] >= 0x20 && line[plain] != '"' && line[plain] != '\\'
               && line[plain] != 0x7F)
            ++plain;
        text.append(line.substr(at, plain - at));
        at = plain;
        if (at >= line.size())
            break;
        const char c = line[at];
        const auto b = static_cast<unsigned char>(c);
        if (c == '"') {
            ++at;
            return text;
        }
        if (b >= 0x80) {
            const std::size_t length = utf8SequenceLength(line.substr(at));
            if (length == 0)
                return std::nullopt;
            text += line.substr(at, length);
            at += length;
            continue;
        }
        if (b < 0x20 || b == 0x7F)
            return std::nullopt;
        ++at;
        if (c != '\\') {
            text += c;
            continue;
        }
        if (at >= line.size())
            return std::nullopt;
        const char escape = line[at++];
        switch (escape) {
        case '"':
        case '\\':
            text += escape;
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'u': {
            // Only the control characters that have no short escape.
            static constexpr std::string_view kHex = "0123456789ABCDEF";
            const std::string_view digits = line.substr(at, 4);
            if (digits.size() != 4 || !digits.starts_with("00") || kHex.find(digits[2]) == std::string_view::npos
                || kHex.find(digits[3]) == std::string_view::npos)
                return std::nullopt;
            const auto value = static_cast<unsigned char>(kHex.find(digits[2]) * 16 + kHex.find(digits[3]));
            if ((value >= 0x20 && value != 0x7F) || value == '\n' || value == '\r' || value == '\t')
                return std::nullopt;
            text += static_cast<char>(value);
            at += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A number's text up to the next ',' or '}' at line[at].
std::string_view numberAt(std::string_view line, std::size_t& at)
{
    const std::size_t end = std::min(line.find_first_of(",}", at), line.size());
    const std::string_view text = line.substr(at, end - at);
    at = end;
    return text;
}

}  // namespace

std::optional<RecordOutline> outlineOf(std::string_view line)
{
    if (!line.starts_with("{") || !line.ends_with("}"))
        return std::nullopt;
    RecordOutline outline;
    std::size_t at = 1;
    // Its text fields come first, each "name":"value", in a known order.
    while (at < line.size() && line[at] == '"') {
        ++at;
        const std::optional<std::string> name = jsonStringAt(line, at);
        if (!name || at + 1 >= line.size() || line[at] != ':' || line[at + 1] != '"')
            break;
        at += 2;
        std::optional<std::string> value = jsonStringAt(line, at);
        if (!value)
            return std::nullopt;
        if (*name == "time")
            outline.time = std::move(*value);
        else if (*name == "slot")
            outline.slot = std::move(*value);
        else if (*name == "result")
            outline.result = std::move(*value);
        if (at < line.size() && line[at] == ',')
            ++at;
    }
    if (outline.time.empty() || outline.result.empty())
        return std::nullopt;
    return outline;
}

const std::vector<std::string>& recordFields()
{
    static const std::vector<std::string> kFields{
        "time",     "station", "slot",     "port",       "path",         "usb_id",    "serial_number", "socket",
        "identity", "model",   "version",  "image",      "image_sha256", "result",    "reason",        "blocks",
        "seconds",  "label",   "operator", "work_order", "attempt_id",   "station_id"};
    return kFields;
}

std::string recordJsonLine(const Record& record)
{
    const std::vector<std::string>& fields = recordFields();
    const std::vector<std::string> values = texts(record);
    std::string line = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        line += jsonString(fields[i]) + ':' + jsonString(values[i]);
    }
    line += ",\"blocks\":" + std::to_string(record.blocks);
    line += ",\"seconds\":" + tenths(record.seconds, '.');
    std::size_t field = values.size() + 2;
    for (const std::string& value : laterTexts(record))
        line += ',' + jsonString(fields[field++]) + ':' + jsonString(value);
    line += "}\n";
    return line;
}

std::string csvHeader()
{
    std::string row;
    for (const std::string& field : recordFields()) {
        if (!row.empty())
            row += ';';
        row += field;
    }
    return row + "\r\n";
}

std::string csvRow(const Record& record)
{
    std::string row;
    for (const std::string& value : texts(record)) {
        row += csvField(value);
        row += ';';
    }
    row += std::to_string(record.blocks);
    // A decimal comma: a spreadsheet on a Russian system reads "34,1" as a
    // number and "34.1" as text, and with ';' between fields the comma
    // needs no quotes.
    row += ';' + tenths(record.seconds, ',');
    for (const std::string& value : laterTexts(record))
        row += ';' + csvField(value);
    return row + "\r\n";
}

std::optional<Record> readRecordLine(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (!line.starts_with('{'))
        return std::nullopt;
    Record record;
    std::string* const texts[]
        = {&record.time,    &record.station,      &record.slot,        &record.port,     &record.path,
           &record.usbId,   &record.serialNumber, &record.socket,      &record.identity, &record.model,
           &record.version, &record.image,        &record.imageSha256, &record.result,   &record.reason};
    std::string* const laterTexts[]
        = {&record.label, &record.operator_, &record.workOrder, &record.attemptId, &record.stationId};
    const std::vector<std::string>& fields = recordFields();
    const std::size_t seconds = std::size(texts) + 1;
    // Lines written by earlier versions end after the seconds (before the
    // label) or after the work order (before the attempt's id).
    const std::size_t label = seconds + 1;
    const std::size_t attemptId = label + 3;
    std::size_t at = 1;
    // Each key as the line writes it, with the comma before it.
    static const std::vector<std::string> kKeys = [&fields] {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < fields.size(); ++i)
            keys.push_back((i == 0 ? "" : ",") + jsonString(fields[i]) + ':');
        return keys;
    }();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if ((i == label || i == attemptId) && line.substr(at) == "}")
            break;
        const std::string& key = kKeys[i];
        if (line.substr(at, key.size()) != key)
            return std::nullopt;
        at += key.size();
        if (i < std::size(texts) || i > seconds) {
            std::optional<std::string> text = strictJsonString(line, at);
            if (!text)
                return std::nullopt;
            *(i < std::size(texts) ? texts[i] : laterTexts[i - seconds - 1]) = std::move(*text);
        } else if (i < seconds) {
            const std::string_view number = numberAt(line, at);
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), record.blocks);
            if (error != std::errc() || end != number.data() + number.size() || std::to_string(record.blocks) != number)
                return std::nullopt;
        } else {
            const std::string_view number = numberAt(line, at);
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), record.seconds);
            if (error != std::errc() || end != number.data() + number.size() || tenths(record.seconds, '.') != number)
                return std::nullopt;
        }
    }
    if (line.substr(at) != "}")
        return std::nullopt;
    for (std::string* word : {&record.identity, &record.model, &record.version}) {
        std::optional<std::string> bytes = utf8ToCp1251(*word);
        if (!bytes)
            return std::nullopt;
        *word = std::move(*bytes);
    }
    return record;
}

}  // namespace korv::records
