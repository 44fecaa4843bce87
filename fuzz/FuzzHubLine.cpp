// The loader's reading of a records file's line, over any bytes. A line it
// takes gives texts that PostgreSQL accepts (well-formed UTF-8), a UUID for
// its attempt (one made from the record when the line has none), a count of
// blocks and seconds in their ranges, and a time in UTC that the database
// reads; a line it refuses has its reason in words.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Require.h"
#include "hub/LineVerdict.h"
#include "text/Encodings.h"

using korv::fuzz::require;

namespace {

bool wellFormed(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : korv::utf8SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

bool uuidShaped(std::string_view id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (id[i] == '-')
            || (!dash && std::string_view("0123456789abcdefABCDEF").find(id[i]) == std::string_view::npos))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto verdict = korv::hub::readAttempt(line);
    if (const auto* rejection = std::get_if<korv::hub::Rejection>(&verdict)) {
        require(!rejection->reason.empty(), "a refused line has a reason");
        return 0;
    }
    const korv::hub::Attempt& a = std::get<korv::hub::Attempt>(verdict);
    const korv::records::Record& r = a.record;
    for (const std::string* text : {&r.time, &r.station, &r.slot, &r.port, &r.path, &r.usbId, &r.serialNumber,
                                    &r.socket, &r.identity, &r.model, &r.version, &r.image, &r.imageSha256, &r.result,
                                    &r.reason, &r.label, &r.operator_, &r.workOrder, &r.stationId})
        require(wellFormed(*text), "every text of a record taken is UTF-8");
    require(uuidShaped(r.attemptId), "an attempt id is a UUID");
    require(!a.derivedId || r.attemptId == korv::hub::derivedAttemptId(r), "a made id is the record's own");
    require(r.blocks >= 0 && r.blocks <= 1'000'000, "blocks in range");
    require(r.seconds >= 0 && r.seconds < 1e8, "seconds in range");
    require(a.utcTime == korv::hub::utcTimeOf(r.time) && a.utcTime.size() == 22 && a.utcTime.ends_with("+00"),
            "the time is the record's, in UTC");
    return 0;
}
