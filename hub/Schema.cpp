#include "hub/Schema.h"

#include <variant>

namespace korv::hub {

const std::vector<std::string>& schemaVersions()
{
    // Never change a version once released: add the next one.
    static const std::vector<std::string> kVersions{
        // 1: the attempts, what has been read of each file, the lines set
        // aside, with the indexes the line's questions need (by time, by
        // station and slot, by result, by label).
        R"sql(
CREATE TABLE attempts (
    attempt_id uuid PRIMARY KEY,
    station_id text NOT NULL,
    time timestamptz NOT NULL,
    time_text text NOT NULL,
    station text NOT NULL,
    slot text NOT NULL,
    port text NOT NULL,
    path text NOT NULL,
    usb_id text NOT NULL,
    serial_number text NOT NULL,
    socket text NOT NULL,
    identity text NOT NULL,
    model text NOT NULL,
    version text NOT NULL,
    image text NOT NULL,
    image_sha256 text NOT NULL,
    result text NOT NULL,
    reason text NOT NULL,
    blocks integer NOT NULL,
    seconds numeric(10, 1) NOT NULL,
    label text NOT NULL,
    operator text NOT NULL,
    work_order text NOT NULL,
    attempt_id_derived boolean NOT NULL,
    original_line bytea,
    file text NOT NULL,
    line bigint NOT NULL,
    loaded_at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX attempts_time ON attempts (time);
CREATE INDEX attempts_station_time ON attempts (station_id, time);
CREATE INDEX attempts_slot_time ON attempts (station_id, slot, time);
CREATE INDEX attempts_result_time ON attempts (result, time);
CREATE INDEX attempts_label ON attempts (label) WHERE label <> '';
CREATE TABLE record_files (
    file text PRIMARY KEY,
    read_bytes bigint NOT NULL,
    read_lines bigint NOT NULL,
    head bytea NOT NULL,
    updated_at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE TABLE rejected_lines (
    file text NOT NULL,
    line bigint NOT NULL,
    byte_offset bigint NOT NULL,
    reason text NOT NULL,
    bytes bytea NOT NULL,
    rejected_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    PRIMARY KEY (file, byte_offset)
);
)sql",
        // 2: each label's first attempt ever, kept as the attempts arrive
        // in any order, so that first-pass yield over any time is read from
        // the labels of that time, not from every attempt before it; and
        // the index by time holding what the yield counts, so that a
        // month's attempts are read from the index alone.
        R"sql(
CREATE TABLE label_firsts (
    label text PRIMARY KEY,
    attempt_id uuid NOT NULL,
    time timestamptz NOT NULL,
    station_id text NOT NULL,
    slot text NOT NULL,
    result text NOT NULL
);
INSERT INTO label_firsts (label, attempt_id, time, station_id, slot, result)
SELECT DISTINCT ON (label) label, attempt_id, time, station_id, slot, result FROM attempts
WHERE label <> '' AND result <> 'no-label' ORDER BY label, time, attempt_id;
CREATE INDEX label_firsts_time ON label_firsts (time) INCLUDE (station_id, slot, result);
DROP INDEX attempts_time;
CREATE INDEX attempts_time ON attempts (time) INCLUDE (station_id, slot, result, label);
)sql",
    };
    return kVersions;
}

std::optional<int> schemaVersionOf(Connection& db)
{
    const auto rows = db.query("SELECT coalesce(max(version), 0) FROM schema_version");
    if (const auto* r = std::get_if<Rows>(&rows); r != nullptr && !r->empty() && (*r)[0][0])
        return std::stoi(*(*r)[0][0]);
    return std::nullopt;
}

namespace {

// Loaders starting at once on one database make and upgrade its tables one
// after the other.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(hashtext('korvantemis-hub schema'))";

// Runs change in a transaction of its own that holds the schema's lock.
template <typename Change> std::optional<DbError> locked(Connection& db, Change change)
{
    if (auto failed = db.run("BEGIN"))
        return failed;
    std::optional<DbError> failed = db.run(kSchemaLock);
    if (!failed)
        failed = change();
    if (failed) {
        db.run("ROLLBACK");
        return failed;
    }
    return db.run("COMMIT");
}

}  // namespace

std::optional<DbError> upgradeSchema(Connection& db)
{
    if (auto failed = locked(db, [&db] {
            // Its notice that the table is there already would reach the
            // terminal on every start.
            return db.run("SET LOCAL client_min_messages = warning; CREATE TABLE IF NOT EXISTS schema_version ("
                          "version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
        }))
        return failed;
    const std::vector<std::string>& versions = schemaVersions();
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        auto apply = [&]() -> std::optional<DbError> {
            const auto there = db.query("SELECT 1 FROM schema_version WHERE version = $1", {number});
            if (const auto* error = std::get_if<DbError>(&there))
                return *error;
            if (!std::get<Rows>(there).empty())
                return std::nullopt;
            if (auto failed = db.run(versions[i]))
                return failed;
            const auto noted = db.query("INSERT INTO schema_version (version) VALUES ($1)", {number});
            if (const auto* error = std::get_if<DbError>(&noted))
                return *error;
            return std::nullopt;
        };
        if (auto failed = locked(db, apply))
            return failed;
    }
    return std::nullopt;
}

std::optional<DbError> grantViewer(Connection& db, const std::string& role)
{
    return locked(db, [&db, &role]() -> std::optional<DbError> {
        const auto there = db.query("SELECT 1 FROM pg_roles WHERE rolname = $1", {role});
        if (const auto* error = std::get_if<DbError>(&there))
            return *error;
        const std::string name = db.identifier(role);
        if (std::get<Rows>(there).empty()) {
            if (auto failed = db.run("CREATE ROLE " + name + " NOLOGIN"))
                return failed;
        }
        return db.run("GRANT USAGE ON SCHEMA public TO " + name
                      + "; GRANT SELECT ON attempts, label_firsts, record_files, "
                        "rejected_lines, schema_version TO "
                      + name);
    });
}

}  // namespace korv::hub
