/*
 * Decides whether one line of a records file is an Attempt for the database or a Rejection with
 * its reason. readAttempt first tries the stations' own layout through records::readRecordLine,
 * then converts the device's identity, model and version with cp1251ToUtf8; any other line must be
 * UTF-8 and a JSON object, read key by key by fromObject. Both paths then share the same checks:
 * blocks and seconds in range, the time turned into UTC text by utcTimeOf, and an attempt id that
 * is either a UUID or derived by nameUuid.
 */
#include "hub/LineVerdict.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>

#include "host/Uuid.h"
#include "image/Sha256.h"
#include "text/Encodings.h"

namespace korv::hub {
namespace {

// Far beyond any image and any attempt: a count above is no count.
constexpr long long kMostBlocks = 1'000'000;
constexpr double kMostSeconds = 1e8;

// ASCII bytes are taken one at a time, other bytes by the length utf8SequenceLength gives; a
// length of 0 refuses the whole text. Empty text counts as UTF-8.
bool isUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (static_cast<unsigned char>(bytes.front()) < 0x80) {
            bytes.remove_prefix(1);
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

// Plain decimal digits only: from_chars would accept a leading '-', so signs are refused here,
// along with empty text and trailing bytes; "09" gives 9, "-9" and "9a" give nothing.
std::optional<int> digits(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || text.front() == '-'
        || text.front() == '+')
        return std::nullopt;
    return value;
}

// Fills the record's fields from a JSON object that need not be in the
// stations' own order; the reason when it cannot.
std::optional<std::string> fromObject(const nlohmann::json& object, records::Record& r)
{
    // Pairs a JSON key with the Record string it fills through a member pointer, so every text
    // field is read by one loop.
    struct Text {
        const char* name;
        std::string records::Record::*field;
        bool required;
    };
    static constexpr std::array kTexts{
        Text{"time", &records::Record::time, true},
        Text{"station", &records::Record::station, true},
        Text{"slot", &records::Record::slot, true},
        Text{"port", &records::Record::port, true},
        Text{"path", &records::Record::path, true},
        Text{"usb_id", &records::Record::usbId, true},
        Text{"serial_number", &records::Record::serialNumber, true},
        Text{"socket", &records::Record::socket, true},
        Text{"identity", &records::Record::identity, true},
        Text{"model", &records::Record::model, true},
        Text{"version", &records::Record::version, true},
        Text{"image", &records::Record::image, true},
        Text{"image_sha256", &records::Record::imageSha256, true},
        Text{"result", &records::Record::result, true},
        Text{"reason", &records::Record::reason, true},
        Text{"label", &records::Record::label, false},
        Text{"operator", &records::Record::operator_, false},
        Text{"work_order", &records::Record::workOrder, false},
        Text{"attempt_id", &records::Record::attemptId, false},
        Text{"station_id", &records::Record::stationId, false},
    };
    // A missing optional field leaves the Record's value as it was; a present field that is not a
    // string, null included, refuses the line.
    for (const Text& t : kTexts) {
        const auto found = object.find(t.name);
        if (found == object.end()) {
            if (t.required)
                return std::string("the field \"") + t.name + "\" is missing";
            continue;
        }
        if (!found->is_string())
            return std::string("the field \"") + t.name + "\" is not a text";
        r.*t.field = found->get<std::string>();
    }
    const auto blocks = object.find("blocks");
    if (blocks == object.end())
        return std::string("the field \"blocks\" is missing");
    // Checked as long long before narrowing to int, so a negative or huge count is refused rather
    // than wrapped; kMostBlocks fits in an int.
    if (!blocks->is_number_integer() || blocks->get<long long>() < 0 || blocks->get<long long>() > kMostBlocks)
        return std::string("the field \"blocks\" is not a whole number of blocks");
    r.blocks = blocks->get<int>();
    const auto seconds = object.find("seconds");
    if (seconds == object.end())
        return std::string("the field \"seconds\" is missing");
    // Integer and fractional JSON numbers both pass; a value that is not finite, negative or at
    // least kMostSeconds is refused.
    if (!seconds->is_number() || !std::isfinite(seconds->get<double>()) || seconds->get<double>() < 0
        || seconds->get<double>() >= kMostSeconds)
        return std::string("the field \"seconds\" is not a number of seconds");
    r.seconds = seconds->get<double>();
    return std::nullopt;
}

}  // namespace

// The layout is checked by position before any digits are read, so a short or odd text returns
// empty without indexing past its end. Hours, minutes and seconds are range-checked here, the date
// below.
std::string utcTimeOf(std::string_view t)
{
    // 2026-12-14T09:03:05+03:00 (25 characters) or ...Z (20)
    if ((t.size() != 25 && t.size() != 20) || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':'
        || t[16] != ':')
        return {};
    const auto year = digits(t.substr(0, 4));
    const auto month = digits(t.substr(5, 2));
    const auto day = digits(t.substr(8, 2));
    const auto hour = digits(t.substr(11, 2));
    const auto minute = digits(t.substr(14, 2));
    const auto second = digits(t.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return {};
    int offset = 0;
    if (t.size() == 20) {
        if (t[19] != 'Z')
            return {};
    } else {
        const auto offsetHours = digits(t.substr(20, 2));
        const auto offsetMinutes = digits(t.substr(23, 2));
        if ((t[19] != '+' && t[19] != '-') || t[22] != ':' || !offsetHours || !offsetMinutes || *offsetHours > 15
            || *offsetMinutes > 59)
            return {};
        // The sign applies to hours and minutes together: "-02:30" gives -150 minutes.
        offset = (*offsetHours * 60 + *offsetMinutes) * (t[19] == '-' ? -1 : 1);
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // year_month_day::ok knows month lengths and leap years, so 2026-02-29 is refused; so is any
    // year before 1970.
    if (!date.ok() || *year < 1970)
        return {};
    // A leap second is kept as the second before the next minute.
    const sys_seconds local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(std::min(*second, 59));
    // Subtracting the offset: +03:00 is 180 minutes, so 09:03 local is 06:03 UTC; -02:00 adds 120
    // minutes, so 2026-12-31 23:30 becomes 2027-01-01 01:30.
    const sys_seconds utc = local - minutes(offset);
    // Flooring to days splits the instant into a date and a time of day, each in its printable
    // range.
    const auto utcDay = floor<days>(utc);
    const year_month_day d(utcDay);
    const hh_mm_ss clock(utc - utcDay);
    char text[40];
    // The fields are in range: the text always fits.
    (void)std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d+00", static_cast<int>(d.year()),
                        static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                        static_cast<int>(clock.seconds().count()));
    return text;
}

std::string derivedAttemptId(const records::Record& r)
{
    // The fields and their order make up the id; another order would give records loaded again ids
    // different from those already stored.
    return nameUuid({r.station, r.slot, r.time, r.port});
}

std::string nameUuid(std::initializer_list<std::string_view> fields)
{
    Sha256 sha;
    for (const std::string_view field : fields) {
        sha.add(std::span(reinterpret_cast<const std::uint8_t*>(field.data()), field.size()));
        // A separator no field holds, so that ("ab", "c") and ("a", "bc") differ.
        static constexpr std::uint8_t kSeparator = 0;
        sha.add(std::span(&kSeparator, 1));
    }
    return digestUuid(sha.finish());
}

std::variant<Attempt, Rejection> readAttempt(std::string_view line)
{
    // A line ending in CRLF loses its CR, so both line endings read the same.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    Attempt attempt;
    // Any line that readRecordLine does not take goes to the general JSON path.
    if (std::optional<records::Record> fast = records::readRecordLine(line)) {
        attempt.record = std::move(*fast);
        // The database keeps the device's words as the line held them.
        for (std::string* word : {&attempt.record.identity, &attempt.record.model, &attempt.record.version})
            *word = cp1251ToUtf8(*word);
    } else {
        // Checked before parsing, so a line with bad bytes gets this reason rather than a JSON
        // one.
        if (!isUtf8(line))
            return Rejection{"not UTF-8"};
        // Parsing with exceptions off: a malformed line becomes a discarded value instead of
        // throwing.
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (object.is_discarded() || !object.is_object())
            return Rejection{"not a JSON object"};
        if (auto why = fromObject(object, attempt.record))
            return Rejection{std::move(*why)};
    }
    // The same limits are checked again here so that a record from either path is held to them.
    records::Record& r = attempt.record;
    if (r.blocks < 0 || r.blocks > kMostBlocks)
        return Rejection{"the field \"blocks\" is not a whole number of blocks"};
    if (!(r.seconds >= 0 && r.seconds < kMostSeconds))
        return Rejection{"the field \"seconds\" is not a number of seconds"};
    attempt.utcTime = utcTimeOf(r.time);
    if (attempt.utcTime.empty())
        return Rejection{"the field \"time\" is not a time with its offset"};
    if (r.attemptId.empty()) {
        r.attemptId = derivedAttemptId(r);
        attempt.derivedId = true;
    } else if (uuidOf(r.attemptId).empty()) {
        return Rejection{"the field \"attempt_id\" is not a UUID"};
    }
    return attempt;
}

}  // namespace korv::hub
