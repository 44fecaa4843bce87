/*
 * Loads the records files into PostgreSQL piece by piece, keeping for each file how far it has
 * been read. A file's cursor (bytes and lines read, and its first bytes) lives in record_files and
 * is mirrored in cursors_; prepare must run on each new connection, before loadAll, to make the
 * temp table and load those cursors. loadAll skips files whose size equals their cursor and calls
 * loadPiece until a file is caught up. Each piece turns up to 4 MiB of whole lines into COPY rows
 * and set-aside lines, then stores them with the moved cursor in one transaction, so a failure
 * leaves the file to be read again from the same place.
 */
#include "hub/Loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <iterator>
#include <vector>

#include "hub/HubLog.h"
#include "hub/LineVerdict.h"
#include "lang/Translate.h"

namespace korv::hub {
namespace {

// A transaction's share of a file: big enough that a backlog loads at
// COPY's pace, small enough that a piece is quick to retry.
constexpr std::int64_t kPiece = 4 << 20;
// The first bytes of a file that tell it from another put in its place.
constexpr std::size_t kHead = 64;
// What a rejected line keeps of its bytes.
constexpr std::size_t kKeptBytes = 4096;

// The column order copyRow writes its fields in; the COPY and the INSERT both use this list, so a
// column added here needs its field at the same place in copyRow.
const char* const kColumns = "attempt_id, station_id, time, time_text, station, slot, port, path, usb_id, "
                             "serial_number, socket, identity, model, version, image, image_sha256, result, "
                             "reason, blocks, seconds, label, operator, work_order, attempt_id_derived, "
                             "original_line, file, line";

// Owns a descriptor and closes it on every return from loadPiece.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads up to count bytes at offset; fewer at the file's end.
std::optional<std::string> readAt(int fd, std::int64_t offset, std::int64_t count)
{
    // The buffer is sized for the full count and shrunk to what was read; pread leaves the
    // descriptor's own offset alone. EINTR retries, and a read of 0 bytes is the file's end.
    std::string bytes(static_cast<std::size_t>(count), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Bytes as PostgreSQL reads a bytea's text: \x and hex digits.
std::string byteaText(std::string_view bytes)
{
    // Two lowercase hex digits per byte: the bytes "A" and a newline give \x410a.
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

// A text in COPY's text format. PostgreSQL's texts cannot hold U+0000: it
// is kept as U+2400 SYMBOL FOR NULL, and the row keeps its whole line.
void copyText(std::string& out, std::string_view text, bool& hadNul)
{
    // Escapes backslash, newline, carriage return and tab, which COPY's text format would read as
    // an escape, a row's end or a column's end; every other byte passes unchanged.
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\xE2\x90\x80";
            hadNul = true;
            break;
        default:
            out += c;
        }
    }
}

// Bytes in COPY's text format: a bytea's text, its backslash escaped.
void copyBytes(std::string& out, std::string_view bytes)
{
    // The hex text starts with a backslash that COPY would take as an escape, so it goes through
    // copyText; it never holds a NUL, so the flag is not used.
    bool ignored = false;
    copyText(out, byteaText(bytes), ignored);
}

std::string tenths(double seconds)
{
    // One decimal, rounded: 12.345 gives "12.3". The buffer holds any value under kMostSeconds.
    std::array<char, 32> text{};
    const auto [end, error]
        = std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(text.data(), end) : "0.0";
}

// Appends one attempt's row to COPY's data.
void copyRow(std::string& out, const Attempt& a, const std::string& stationId, std::string_view line,
             const std::string& file, std::int64_t lineNumber)
{
    const records::Record& r = a.record;
    bool hadNul = false;
    // Fields follow kColumns: these texts, then blocks and seconds, the three optional texts, the
    // derived flag as t or f, the original line, the file and the line number; each is followed by
    // a tab, the last by a newline.
    for (const std::string* text : {&r.attemptId, &stationId, &a.utcTime, &r.time, &r.station, &r.slot, &r.port,
                                    &r.path, &r.usbId, &r.serialNumber, &r.socket, &r.identity, &r.model, &r.version,
                                    &r.image, &r.imageSha256, &r.result, &r.reason}) {
        copyText(out, *text, hadNul);
        out += '\t';
    }
    out += std::to_string(r.blocks) + '\t' + tenths(r.seconds) + '\t';
    for (const std::string* text : {&r.label, &r.operator_, &r.workOrder}) {
        copyText(out, *text, hadNul);
        out += '\t';
    }
    out += a.derivedId ? "t\t" : "f\t";
    // The original line is kept only when a NUL had to be replaced, so the exact bytes can still
    // be recovered; otherwise the column is NULL (\N).
    if (hadNul)
        copyBytes(out, line);
    else
        out += "\\N";
    out += '\t';
    bool ignored = false;
    copyText(out, file, ignored);
    out += '\t' + std::to_string(lineNumber) + '\n';
}

// A file's cursor from its row's read_bytes, read_lines and head.
FileCursor cursorOf(const std::vector<std::optional<std::string>>& row)
{
    // Takes read_bytes, read_lines and head in that order; NULLs give 0 and an empty head. The hex
    // is decoded two digits at a time after the leading \x, so "\x4142" gives "AB".
    FileCursor c;
    c.bytes = std::stoll(row[0].value_or("0"));
    c.lines = std::stoll(row[1].value_or("0"));
    // bytea comes back as "\x" and hex digits.
    const std::string hex = row[2].value_or("");
    for (std::size_t i = 2; i + 1 < hex.size(); i += 2)
        c.head += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return c;
}

// A refused line held until the transaction: its number, its byte offset in the file, the reason,
// and at most kKeptBytes of it.
struct SetAside {
    std::int64_t line;
    std::int64_t offset;
    std::string reason;
    std::string bytes;
};

}  // namespace

Loader::Loader(std::filesystem::path folder, Tell tell) : folder_(std::move(folder)), tell_(std::move(tell))
{
}

std::optional<DbError> Loader::prepare(Connection& db)
{
    // ON COMMIT DELETE ROWS empties incoming at each COMMIT, so every piece's COPY starts from an
    // empty table. The table lives as long as the session, hence IF NOT EXISTS and a new prepare
    // after reconnecting.
    if (auto failed = db.run("CREATE TEMP TABLE IF NOT EXISTS incoming "
                             "(LIKE attempts INCLUDING DEFAULTS) ON COMMIT DELETE ROWS"))
        return failed;
    const auto rows = db.query("SELECT file, read_bytes, read_lines, head FROM record_files");
    if (const auto* error = std::get_if<DbError>(&rows))
        return *error;
    // The database's cursors replace all those held in memory.
    cursors_.clear();
    for (const auto& row : std::get<Rows>(rows))
        cursors_[row[0].value_or("")] = cursorOf({row.begin() + 1, row.end()});
    return std::nullopt;
}

std::variant<LoadCount, DbError> Loader::loadAll(Connection& db)
{
    bool missing = false;
    const std::vector<RecordFile> files = recordFiles(folder_, missing);
    // The folder's absence is told once, when it goes missing, not on every round.
    if (missing && !missing_)
        tell_(lang::fill(lang::tr("The records folder %1 is not there; waiting for it."), {logSafe(folder_.string())}));
    missing_ = missing;
    LoadCount total;
    for (const RecordFile& file : files) {
        const auto known = cursors_.find(file.name);
        // A file whose size equals its cursor is not opened at all.
        if (known != cursors_.end() && known->second.bytes == file.size)
            continue;
        bool more = true;
        // The first database error ends the whole pass and is returned in place of the counts
        // gathered so far.
        while (more) {
            auto piece = loadPiece(db, file, more);
            if (auto* error = std::get_if<DbError>(&piece))
                return std::move(*error);
            const LoadCount& c = std::get<LoadCount>(piece);
            total.stored += c.stored;
            total.repeated += c.repeated;
            total.rejected += c.rejected;
        }
    }
    return total;
}

std::variant<LoadCount, DbError> Loader::loadPiece(Connection& db, const RecordFile& file, bool& more)
{
    more = false;
    Fd f{::open(file.path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0)
        return LoadCount{};  // gone since it was listed: nothing of it to load now
    // A copy: cursors_ changes only after COMMIT, so a failed piece leaves the stored cursor as it
    // was.
    FileCursor cursor = cursors_[file.name];
    const std::int64_t size = st.st_size;
    // A file counts as replaced when it is shorter than what was read, or when its first bytes
    // differ from the stored head; e.g. a 100-byte file cut to 40 bytes, or rewritten with another
    // first line.
    bool renewed = size < cursor.bytes;
    if (!renewed && cursor.bytes > 0) {
        const auto head = readAt(f.fd, 0, static_cast<std::int64_t>(cursor.head.size()));
        renewed = !head || *head != cursor.head;
    }
    if (renewed) {
        tell_(lang::fill(lang::tr("%1 is not the file that was read before (shorter, or its beginning differs): "
                                  "reading it again from its start; records already stored are not stored again."),
                         {logSafe(file.name)}));
        cursor = FileCursor{};
    }
    if (size <= cursor.bytes)
        return LoadCount{};
    const auto read = readAt(f.fd, cursor.bytes, std::min(kPiece, size - cursor.bytes));
    if (!read)
        return LoadCount{};
    const std::string& bytes = *read;
    // Only whole lines are taken; bytes after the last newline wait for a later round.
    std::size_t whole = bytes.rfind('\n');
    std::vector<SetAside> setAside;
    std::string rows;
    std::int64_t lineNumber = cursor.lines;
    std::int64_t attempts = 0;
    std::int64_t consumed = 0;
    if (whole == std::string::npos) {
        // Under a full piece with no newline, the file simply ends in a line still being written.
        if (static_cast<std::int64_t>(bytes.size()) < kPiece)
            return LoadCount{};  // a line being written
        // A line longer than a piece is no record: it is set aside whole
        // once its end is there.
        std::int64_t end = cursor.bytes + kPiece;
        std::optional<std::int64_t> newline;
        // Reads on, a piece at a time from just past this one, until a newline is found; with none
        // yet the cursor stays and the line is looked at again later.
        while (end < size && !newline) {
            const auto further = readAt(f.fd, end, std::min(kPiece, size - end));
            if (!further || further->empty())
                break;
            if (const std::size_t at = further->find('\n'); at != std::string::npos)
                newline = end + static_cast<std::int64_t>(at);
            end += static_cast<std::int64_t>(further->size());
        }
        if (!newline)
            return LoadCount{};
        ++lineNumber;
        setAside.push_back({lineNumber, cursor.bytes, "longer than 4 MiB", bytes.substr(0, kKeptBytes)});
        // The cursor moves past the long line's newline: from byte 0 with its newline at byte
        // 5,000,000, 5,000,001 bytes are consumed.
        consumed = *newline + 1 - cursor.bytes;
    } else {
        // The folder part of the file's name (a for "a/b.jsonl") enters a station id made for
        // records without one, so one station name under two folders gets two ids.
        const std::string stationFolder = std::filesystem::path(file.name).parent_path().generic_string();
        std::size_t at = 0;
        while (at <= whole) {
            // Never npos: at is at most whole, and whole is a newline.
            const std::size_t end = bytes.find('\n', at);
            const std::string_view line(bytes.data() + at, end - at);
            ++lineNumber;
            auto verdict = readAttempt(line);
            if (auto* attempt = std::get_if<Attempt>(&verdict)) {
                const std::string stationId = attempt->record.stationId.empty()
                    ? nameUuid({"station", stationFolder, attempt->record.station})
                    : attempt->record.stationId;
                copyRow(rows, *attempt, stationId, line, file.name, lineNumber);
                ++attempts;
            } else {
                // The offset is the line's first byte in the file, the piece's start plus its
                // place in the piece.
                setAside.push_back({lineNumber, cursor.bytes + static_cast<std::int64_t>(at),
                                    std::get<Rejection>(verdict).reason, std::string(line.substr(0, kKeptBytes))});
            }
            at = end + 1;
        }
        // Consumed up to and including the last newline.
        consumed = static_cast<std::int64_t>(whole) + 1;
    }
    FileCursor next = cursor;
    next.bytes += consumed;
    next.lines = lineNumber;
    // The head grows until it holds kHead bytes: a file with only 10 bytes read keeps a 10-byte
    // head, refilled on later pieces.
    if (next.head.size() < kHead) {
        const auto head = readAt(f.fd, 0, std::min<std::int64_t>(kHead, next.bytes));
        if (head)
            next.head = *head;
    }

    LoadCount count;
    // Rolls back and returns the first error; the rollback's own result is not looked at.
    auto fail = [&db](DbError error) -> std::variant<LoadCount, DbError> {
        db.run("ROLLBACK");
        return error;
    };
    if (auto failed = db.run("BEGIN"))
        return fail(*failed);
    // Another loader on the same database may have read further: then this
    // piece is not stored, and the file goes on from where the database says.
    const auto there
        = db.query("SELECT read_bytes, read_lines, head FROM record_files WHERE file = $1 FOR UPDATE", {file.name});
    if (const auto* error = std::get_if<DbError>(&there))
        return fail(*error);
    // If the database's cursor differs from the one in memory, the piece is dropped, that cursor
    // is taken, and more is set so loadAll asks for a piece from there. A file with no row yet
    // passes.
    if (const Rows& row = std::get<Rows>(there);
        !row.empty() && row[0][0] != std::to_string(cursors_[file.name].bytes)) {
        db.run("ROLLBACK");
        cursors_[file.name] = cursorOf(row[0]);
        more = true;
        return LoadCount{};
    }
    if (!rows.empty()) {
        // Rows are staged in incoming because COPY cannot skip conflicts; the INSERT then skips
        // attempt ids already stored.
        if (auto failed = db.copyIn(std::string("COPY incoming (") + kColumns + ") FROM STDIN", rows))
            return fail(*failed);
        const auto inserted = db.change(std::string("INSERT INTO attempts (") + kColumns + ") SELECT " + kColumns
                                        + " FROM incoming ON CONFLICT (attempt_id) DO NOTHING");
        if (const auto* error = std::get_if<DbError>(&inserted))
            return fail(*error);
        count.stored = std::get<long long>(inserted);
        // Ten rows of which seven were new give stored 7 and repeated 3.
        count.repeated = attempts - count.stored;
        // A label's first attempt may arrive after a later one (another
        // station's file read first): the earlier one takes its place.
        const auto firsts
            = db.change("INSERT INTO label_firsts (label, attempt_id, time, station_id, slot, result) "
                        "SELECT DISTINCT ON (label) label, attempt_id, time, station_id, slot, result FROM incoming "
                        "WHERE label <> '' AND result <> 'no-label' ORDER BY label, time, attempt_id "
                        "ON CONFLICT (label) DO UPDATE SET attempt_id = excluded.attempt_id, time = excluded.time, "
                        "station_id = excluded.station_id, slot = excluded.slot, result = excluded.result "
                        "WHERE (excluded.time, excluded.attempt_id) < (label_firsts.time, label_firsts.attempt_id)");
        if (const auto* error = std::get_if<DbError>(&firsts))
            return fail(*error);
    }
    for (const SetAside& s : setAside) {
        const auto noted
            = db.change("INSERT INTO rejected_lines (file, line, byte_offset, reason, bytes) "
                        "VALUES ($1, $2, $3, $4, $5::bytea) ON CONFLICT DO NOTHING",
                        {file.name, std::to_string(s.line), std::to_string(s.offset), s.reason, byteaText(s.bytes)});
        if (const auto* error = std::get_if<DbError>(&noted))
            return fail(*error);
        count.rejected += std::get<long long>(noted);
    }
    const auto moved
        = db.change("INSERT INTO record_files (file, read_bytes, read_lines, head) "
                    "VALUES ($1, $2, $3, $4::bytea) ON CONFLICT (file) DO UPDATE SET "
                    "read_bytes = excluded.read_bytes, read_lines = excluded.read_lines, "
                    "head = excluded.head, updated_at = clock_timestamp()",
                    {file.name, std::to_string(next.bytes), std::to_string(next.lines), byteaText(next.head)});
    if (const auto* error = std::get_if<DbError>(&moved))
        return fail(*error);
    if (auto failed = db.run("COMMIT"))
        return fail(*failed);
    // The cursor in memory moves only after a successful COMMIT.
    cursors_[file.name] = std::move(next);
    // Bytes beyond this piece ask loadAll for another; if only a partial line remains, that next
    // call finds no newline and ends the file's loop.
    more = cursors_[file.name].bytes < size;
    return count;
}

}  // namespace korv::hub
