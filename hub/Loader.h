#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "hub/Database.h"
#include "hub/RecordFolder.h"

namespace korv::hub {

// What has been read of one records file: its bytes up to the end of the
// last whole line, the lines among them, and its first bytes, by which a
// file put in its place is told from it.
struct FileCursor {
    std::int64_t bytes = 0;
    std::int64_t lines = 0;
    std::string head;
};

// What a pass stored.
struct LoadCount {
    std::int64_t stored = 0;    // new rows
    std::int64_t repeated = 0;  // records already there (the same attempt id)
    std::int64_t rejected = 0;  // lines set aside
};

// Loads the stations' records from the folder into the database, each once.
//
// Each file is read from where the last load ended, a whole line at a time:
// a last line without its newline is being written and is left for later.
// The rows of a piece of a file and how far it has been read are stored in
// one transaction, so that a loader stopped at any moment, or a database
// that goes away, neither loses a record nor stores it twice; and a record
// loaded again from another copy of its file has its attempt id already
// there and is passed over. Two loaders on one database take turns at a
// file: each piece is stored only from where the database says the file
// was read to.
//
// A file that is now shorter than what has been read of it, or whose first
// bytes differ, is another file under the same name: it is read from its
// start, its records that are in already passed over.
class Loader {
public:
    using Tell = std::function<void(const std::string& text)>;

    Loader(std::filesystem::path folder, Tell tell);

    // After each connection: the work table, and how far each file has
    // been read, as the database has it.
    std::optional<DbError> prepare(Connection& db);
    // Loads everything whole in the folder's files now.
    std::variant<LoadCount, DbError> loadAll(Connection& db);

    // Whether the folder was missing at the last pass.
    bool folderMissing() const { return missing_; }

private:
    std::variant<LoadCount, DbError> loadPiece(Connection& db, const RecordFile& file, bool& more);

    std::filesystem::path folder_;
    Tell tell_;
    std::map<std::string, FileCursor> cursors_;
    bool missing_ = false;
};

}  // namespace korv::hub
