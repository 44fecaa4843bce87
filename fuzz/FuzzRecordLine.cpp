// The reader of record files that may be damaged, over any bytes. A line it
// takes must be one the records write: written again it gives the same
// bytes (a line from before label, operator and work_order, or from before
// attempt_id and station_id, gains the fields it lacks, empty, and nothing
// else), and the outline that counting reads agrees with it. Any record
// built from the bytes, written as its line, must read back as a record
// that writes the same line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "Require.h"
#include "records/Record.h"

using korv::fuzz::require;
using namespace korv::records;

namespace {

void checkLine(std::string_view line)
{
    const std::optional<Record> record = readRecordLine(line);
    if (!record)
        return;
    std::string whole(line);
    if (!whole.ends_with('\n'))
        whole += '\n';
    const std::string written = recordJsonLine(*record);
    // What each older shape of line lacks, when those fields are empty.
    static constexpr std::string_view kIdsEmpty = R"(,"attempt_id":"","station_id":""})"
                                                  "\n";
    static constexpr std::string_view kLaterEmpty = R"(,"label":"","operator":"","work_order":"","attempt_id":"",)"
                                                    R"("station_id":""})"
                                                    "\n";
    const auto olderBy = [&](std::string_view lacking) {
        return written.ends_with(lacking) && whole == written.substr(0, written.size() - lacking.size()) + "}\n";
    };
    require(written == whole || olderBy(kIdsEmpty) || olderBy(kLaterEmpty), "a line taken writes back byte for byte");
    if (!record->time.empty() && !record->result.empty()) {
        const std::optional<RecordOutline> outline = outlineOf(whole.substr(0, whole.size() - 1));
        require(outline.has_value(), "a record's line has an outline");
        require(outline == RecordOutline{record->time, record->slot, record->result},
                "the outline agrees with the record");
    }
}

// Twenty texts cut from the bytes at each 0xFF, then blocks and seconds.
Record recordFrom(std::string_view bytes)
{
    Record r;
    std::string* const texts[]
        = {&r.time,   &r.station,  &r.slot,      &r.port,      &r.path,      &r.usbId,       &r.serialNumber,
           &r.socket, &r.identity, &r.model,     &r.version,   &r.image,     &r.imageSha256, &r.result,
           &r.reason, &r.label,    &r.operator_, &r.workOrder, &r.attemptId, &r.stationId};
    for (std::string* text : texts) {
        const std::size_t end = bytes.find('\xFF');
        *text = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    std::int32_t blocks = 0;
    double seconds = 0;
    if (bytes.size() >= sizeof blocks + sizeof seconds) {
        std::memcpy(&blocks, bytes.data(), sizeof blocks);
        std::memcpy(&seconds, bytes.data() + sizeof blocks, sizeof seconds);
    }
    r.blocks = blocks;
    r.seconds = seconds;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkLine(bytes);

    const std::string line = recordJsonLine(recordFrom(bytes));
    const std::optional<Record> read = readRecordLine(line);
    require(read.has_value(), "a record's line reads back");
    require(recordJsonLine(*read) == line, "a record read back writes the same line");
    return 0;
}
