#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/LocalTime.h"
#include "records/Record.h"

namespace korv::records {

// Why a record could not be kept: the file, and what the system said.
struct RecordFailure {
    std::string file;  // UTF-8 path
    int code = 0;      // errno (GetLastError() mapped to it on Windows); 0 when the system gave none
    std::string text;  // the system's words, when it gave them
};

// The last time a label was recorded as updated: when (the record's time),
// on which station and in which slot.
struct EarlierUpdate {
    std::string time;
    std::string station;
    std::string slot;

    friend bool operator==(const EarlierUpdate&, const EarlierUpdate&) = default;
};

// What the copy to the shared folder has to tell, once each time it changes.
enum class ShareState {
    Copied,  // every record is there
    Away,    // the folder cannot be written: records wait in the local folder
};

// The station's records in its folder: one JSON-lines file and one CSV file
// for each month, named after the station ("<station> 2026-12.jsonl" and
// ".csv", the month the record's time gives; in the name, characters that
// either system refuses become '_'). A record is written, flushed
// and synced to the disk in both before write() returns. Records are also
// copied to a shared folder when one is named: on a thread of its own, so
// that a share that hangs holds up no slot; a share that is away is caught
// up with when it is back, every record once.
//
// A record is in both files or in neither: a write that fails in either
// leaves both cut back to their sizes before it, where the system allows;
// a line left unended all the same (by a power loss, or a device that
// cannot be cut) is ended before the next record, so that a reader loses
// that one line and no other.
//
// The shared copy of each of the station's files is brought up to the local
// one by appending the bytes it lacks, so a copy cut off anywhere, in this
// run or an earlier one, is continued. The book catches up with every file
// of its station when it starts, after each write, and every few seconds
// while the share is away. The shared folder is never made: it must be
// there. A shared copy that is longer than the local file, or whose end
// differs from it, is no earlier state of it: it is left as it is and the
// share is told away (EEXIST) until a person has looked.
//
// The book's end makes one last try at the share and waits for it a few
// seconds at most: a share hung in a system call cannot be interrupted, so
// its thread is then left to finish or to end with the program, and tells
// no one any more.
class RecordBook {
public:
    // The station's name is kept only as its files' names spell it.
    RecordBook(std::string folder, const std::string& station, std::string shared = {});
    ~RecordBook();
    RecordBook(const RecordBook&) = delete;
    RecordBook& operator=(const RecordBook&) = delete;

    // Whether the folder can take records: it exists (it is made when it
    // does not) and a file can be written there. Checked before any port is opened.
    std::optional<RecordFailure> check();
    // Appends the record to both files: none when it is synced to the disk
    // in both, else the first failure, and the record is in neither (what
    // reached the other file is cut back). The folder is not made again
    // when it has gone: that is a failure.
    std::optional<RecordFailure> write(const Record& record);

    // The outlines of this station's records of a local day, as its
    // JSON-lines file holds them; lines that cannot be read are left out.
    std::vector<RecordOutline> recordsOfDay(Day day) const;

    // Every label recorded as updated in the book's folder, by any station
    // whose records are there and in any month (every "*.jsonl" file), with
    // its latest such record by the records' own times. Lines that cannot
    // be read (cut short, or not records) are passed over; a later record
    // of another result does not hide the update. The files are read
    // without holding up this station's records.
    std::map<std::string, EarlierUpdate> updatedLabels() const;

    // Called on the copy's thread when the share goes away or comes back,
    // with the failure that sent it away; a share already away when the
    // function is given is told at once. The function must not wait for the
    // book's owner: the book's end waits for a call under way.
    void onShareChange(std::function<void(ShareState, const RecordFailure&)> told);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace korv::records
