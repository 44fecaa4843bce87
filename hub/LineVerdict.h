#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "records/Record.h"

namespace korv::hub {

// A record as the database keeps it: its texts as the station's JSON line
// held them (UTF-8, the device's words included), its time as an instant.
struct Attempt {
    records::Record record;  // identity, model and version in UTF-8 here
    std::string utcTime;     // "2026-12-14 06:03:05+00", from the record's local time and offset
    bool derivedId = false;  // the line had no attempt id: it was made from the record
};

// A line that is set aside, and why, in words for the person who reads the
// table of rejected lines (English, as a log's field is).
struct Rejection {
    std::string reason;
};

// What one whole line of a records file (without its newline) is.
//
// Lines that the stations write are read the fast way; any other JSON
// object is read field by field, so that keys in another order or a field
// added by a later version still count. Refused: bytes that are not UTF-8,
// a line that is not one JSON object, a field missing or of another type,
// an attempt id that is not a UUID, a time that is not one.
//
// A record written before attempts had ids gets one made from its station,
// slot, time and port, so that loading it again gives the same id.
std::variant<Attempt, Rejection> readAttempt(std::string_view line);

// A UUID (version 8, RFC 9562) made from the SHA-256 of the fields, so that
// the same fields always give the same id.
std::string nameUuid(std::initializer_list<std::string_view> fields);

// The id made for a record that carries none: from its station, slot, time
// and port.
std::string derivedAttemptId(const records::Record& record);

// The instant of a record's time "YYYY-MM-DDTHH:MM:SS+HH:MM" (or "Z") in
// UTC as PostgreSQL reads it; empty when it is no such time.
std::string utcTimeOf(std::string_view localTime);

}  // namespace korv::hub
