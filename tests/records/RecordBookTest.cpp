#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "host/Host.h"
#include "lang/Translate.h"
#include "records/Cases.h"
#include "records/Readers.h"
#include "records/RecordBook.h"
#include "support/WaitFor.h"

namespace korv::records {
namespace {

namespace fs = std::filesystem;

std::string utf8(const std::u8string& text)
{
    return {text.begin(), text.end()};
}

Record recordAt(const std::string& time, const std::string& reason)
{
    Record r = test::recordWith(test::textCases().front());
    r.time = time;
    r.reason = reason;
    return r;
}

const std::string kStation = utf8(u8"Линия 2");

class RecordBookFiles : public testing::Test {
protected:
    void SetUp() override
    {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("korv-records-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // As check() has made it before any record.
        fs::create_directories(dir_ / "records");
        folder_ = host::utf8FromPath(dir_ / "records");
        share_ = host::utf8FromPath(dir_ / "share");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string local(const std::string& name) const
    {
        return host::utf8FromPath(dir_ / "records" / host::pathFromUtf8(name));
    }
    std::string shared(const std::string& name) const
    {
        return host::utf8FromPath(dir_ / "share" / host::pathFromUtf8(name));
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(host::pathFromUtf8(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void put(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(host::pathFromUtf8(path), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Every line of a JSON-lines file read as a record, and the CSV file's
    // rows after its header: the reasons they hold, in order.
    static std::vector<std::string> jsonReasons(const std::string& text)
    {
        std::vector<std::string> reasons;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const auto members = test::parseFlatObject(
                std::string_view(text).substr(start, end == std::string::npos ? end : end + 1 - start));
            reasons.push_back(members ? members->at(14).second : "(not a record)");
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return reasons;
    }
    static std::vector<std::string> csvReasons(const std::string& text)
    {
        std::vector<std::string> reasons;
        if (text.compare(0, kUtf8Bom.size(), kUtf8Bom) != 0)
            return {"(no byte order mark)"};
        const auto rows = test::parseCsv(std::string_view(text).substr(kUtf8Bom.size()));
        if (!rows || rows->empty() || rows->front() != recordFields())
            return {"(no header)"};
        for (std::size_t i = 1; i < rows->size(); ++i)
            reasons.push_back(rows->at(i).size() == recordFields().size() ? rows->at(i)[14] : "(not a record)");
        return reasons;
    }

    fs::path dir_;
    std::string folder_;
    std::string share_;
    const std::string json_ = kStation + " 2026-12.jsonl";
    const std::string csv_ = kStation + " 2026-12.csv";
};

TEST_F(RecordBookFiles, ARecordGoesToBothMonthlyFilesNamedAfterTheStation)
{
    RecordBook book(folder_, kStation);
    ASSERT_FALSE(book.check());
    const Record r = recordAt("2026-12-14T09:03:05+03:00", "first");
    ASSERT_FALSE(book.write(r));
    EXPECT_EQ(read(local(json_)), recordJsonLine(r));
    EXPECT_EQ(read(local(csv_)), std::string(kUtf8Bom) + csvHeader() + csvRow(r));
}

// A month's files begun before label, operator and work_order keep what
// they hold: the new record is appended, its row three fields longer.
TEST_F(RecordBookFiles, AFileBegunBeforeTheScannedFieldsKeepsItsHeader)
{
    const std::string oldHeader = "time;station;slot;port;path;usb_id;serial_number;socket;identity;model;version;"
                                  "image;image_sha256;result;reason;blocks;seconds\r\n";
    const std::string oldRow = "2026-12-01T08:00:00+03:00;" + kStation
        + ";A1;COM33;/dev/ttyUSB0;\u2060"
          "0403:6001;FT1234;1-1.2;KORVANTEMIS KV-12 "
          "8.6;KV-12;\u2060"
          "8.6;firmware.bin;;updated;;508;34,1\r\n";
    const std::string oldCsv = std::string(kUtf8Bom) + oldHeader + oldRow;
    const std::string oldJson = recordJsonLine(recordAt("2026-12-01T08:00:00+03:00", "old"));
    const std::string oldLine = oldJson.substr(0, oldJson.find(R"(,"label":)")) + "}\n";
    put(local(csv_), oldCsv);
    put(local(json_), oldLine);
    RecordBook book(folder_, kStation);
    const Record r = recordAt("2026-12-14T09:03:05+03:00", "new");
    ASSERT_FALSE(book.write(r));
    EXPECT_EQ(read(local(csv_)), oldCsv + csvRow(r));
    EXPECT_EQ(read(local(json_)), oldLine + recordJsonLine(r));
}

TEST_F(RecordBookFiles, TheCsvFileHasItsByteOrderMarkAndHeaderOnce)
{
    RecordBook book(folder_, kStation);
    for (const char* reason : {"one", "two", "three"})
        ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", reason)));
    const std::string csv = read(local(csv_));
    EXPECT_EQ(csvReasons(csv), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(csv.find(kUtf8Bom, 1), std::string::npos);
    EXPECT_EQ(jsonReasons(read(local(json_))), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(RecordBookFiles, AnEmptyCsvFileGetsTheByteOrderMarkAndHeader)
{
    put(local(csv_), "");
    RecordBook book(folder_, kStation);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "first")));
    EXPECT_EQ(csvReasons(read(local(csv_))), std::vector<std::string>{"first"});
}

TEST_F(RecordBookFiles, ANewMonthStartsNewFiles)
{
    RecordBook book(folder_, kStation);
    ASSERT_FALSE(book.write(recordAt("2026-11-30T23:59:59+03:00", "november")));
    ASSERT_FALSE(book.write(recordAt("2026-12-01T00:00:01+03:00", "december")));
    EXPECT_EQ(jsonReasons(read(local(kStation + " 2026-11.jsonl"))), std::vector<std::string>{"november"});
    EXPECT_EQ(csvReasons(read(local(kStation + " 2026-11.csv"))), std::vector<std::string>{"november"});
    EXPECT_EQ(jsonReasons(read(local(json_))), std::vector<std::string>{"december"});
    EXPECT_EQ(csvReasons(read(local(csv_))), std::vector<std::string>{"december"});
}

struct StationName {
    std::string station;
    std::string file;  // its files' names before " YYYY-MM"
};

void PrintTo(const StationName& name, std::ostream* out)
{
    *out << name.file;
}

class RecordBookStationNames : public RecordBookFiles, public testing::WithParamInterface<StationName> {};

TEST_P(RecordBookStationNames, AreMadeSafeForAFileName)
{
    RecordBook book(folder_, GetParam().station);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "r")));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "records"))
        names.push_back(host::utf8FromPath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{GetParam().file + " 2026-12.csv", GetParam().file + " 2026-12.jsonl"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBookStationNames,
                         testing::Values(StationName{R"(a/b\c:d*e?f"g<h>i|j)", "a_b_c_d_e_f_g_h_i_j"},
                                         StationName{utf8(u8"Линия Ω 固件"), utf8(u8"Линия Ω 固件")},
                                         StationName{"tail. .", "tail"}, StationName{"x\x01y\x7F", "x_y_"},
                                         StationName{"bad\xFFutf", "bad_utf"}, StationName{"", "station"},
                                         StationName{"...", "station"}));

TEST_F(RecordBookFiles, CheckMakesTheFolderAndItsParents)
{
    const std::string deep = host::utf8FromPath(dir_ / "a" / "b" / "records");
    RecordBook book(deep, kStation);
    EXPECT_FALSE(book.check());
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "records"));
}

TEST_F(RecordBookFiles, CheckFailsWhereNoFolderCanBe)
{
    put(host::utf8FromPath(dir_ / "file"), "x");
    RecordBook book(host::utf8FromPath(dir_ / "file" / "records"), kStation);
    const auto failure = book.check();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->code, 0);
    EXPECT_EQ(failure->text, lang::systemErrorText(failure->code));
    EXPECT_EQ(failure->file.rfind(host::utf8FromPath(dir_ / "file" / "records"), 0), 0u) << failure->file;
}

TEST_F(RecordBookFiles, AFolderThatGoesAwayFailsTheWriteWithItsError)
{
    RecordBook book(folder_, kStation);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "kept")));
    fs::remove_all(dir_ / "records");
    const auto failure = book.write(recordAt("2026-12-14T09:03:06+03:00", "lost"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, ENOENT);
    EXPECT_EQ(failure->text, lang::systemErrorText(ENOENT));
    EXPECT_NE(failure->file.find(json_), std::string::npos) << failure->file;
    const auto again = book.check();
    EXPECT_FALSE(again) << "the folder is made again";
}

TEST_F(RecordBookFiles, ALineLeftUnendedByAnEarlierRunIsEndedFirst)
{
    const std::string json = recordJsonLine(recordAt("2026-12-14T09:03:05+03:00", "before"));
    const std::string csv
        = std::string(kUtf8Bom) + csvHeader() + csvRow(recordAt("2026-12-14T09:03:05+03:00", "before"));
    put(local(json_), json + json.substr(0, 20));
    put(local(csv_), csv + "2026-12-14T09:03");
    RecordBook book(folder_, kStation);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:06+03:00", "after")));
    EXPECT_EQ(jsonReasons(read(local(json_))), (std::vector<std::string>{"before", "(not a record)", "after"}));
    EXPECT_EQ(csvReasons(read(local(csv_))), (std::vector<std::string>{"before", "(not a record)", "after"}));
}

// The day's records are those of that day alone, out of the month's file;
// a line cut short is left out, and so is a record of the same day of
// another month (whose file is another).
TEST_F(RecordBookFiles, RecordsOfADayAreThatDaysOnly)
{
    RecordBook book(folder_, kStation);
    for (const char* time : {"2026-12-13T23:59:59+03:00", "2026-12-14T00:00:00+03:00", "2026-12-14T23:59:59+03:00",
                             "2026-12-15T00:00:00+03:00", "2026-11-14T10:00:00+03:00", "2026-12-14T09:00:00+03:00"}) {
        ASSERT_FALSE(book.write(recordAt(time, time)));
    }
    put(local(json_), read(local(json_)) + recordJsonLine(recordAt("2026-12-14T10:00:00+03:00", "cut")).substr(0, 50));
    std::vector<std::string> times;
    for (const RecordOutline& outline :
         book.recordsOfDay(Day{std::chrono::year{2026}, std::chrono::December, std::chrono::day{14}}))
        times.push_back(outline.time);
    EXPECT_EQ(times,
              (std::vector<std::string>{"2026-12-14T00:00:00+03:00", "2026-12-14T23:59:59+03:00",
                                        "2026-12-14T09:00:00+03:00"}));
}

#ifndef _WIN32
// A file that fails for real: a full disk fails the write, and a device
// that takes bytes but cannot be synced fails the sync, which leaves the
// record no safer than a failed write.
struct FailingFile {
    const char* name;
    bool json;           // the JSON-lines file fails, else the CSV file
    const char* device;  // what the failing file is
    int code;
};

void PrintTo(const FailingFile& c, std::ostream* out)
{
    *out << c.name;
}

class RecordBookFailingFiles : public RecordBookFiles, public testing::WithParamInterface<FailingFile> {};

TEST_P(RecordBookFailingFiles, LeaveTheRecordInNeitherFile)
{
    const FailingFile& c = GetParam();
    RecordBook book(folder_, kStation);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "before")));
    const std::string failing = local(c.json ? json_ : csv_);
    const std::string other = local(c.json ? csv_ : json_);
    const std::string otherBefore = read(other);
    fs::remove(failing);
    fs::create_symlink(c.device, failing);

    const auto failure = book.write(recordAt("2026-12-14T09:03:06+03:00", "lost"));
    ASSERT_TRUE(failure) << "a record that is not safely on the disk counts as written";
    EXPECT_EQ(failure->code, c.code);
    EXPECT_EQ(failure->text, lang::systemErrorText(c.code));
    EXPECT_EQ(failure->file, failing);
    EXPECT_EQ(read(other), otherBefore) << "the other file keeps a record that the failing one lacks";

    // The next record, once the file is back, follows the last whole one.
    fs::remove(failing);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:07+03:00", "next")));
    const std::string otherNow = read(other);
    const std::vector<std::string> reasons = c.json ? csvReasons(otherNow) : jsonReasons(otherNow);
    EXPECT_EQ(reasons, (std::vector<std::string>{"before", "next"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBookFailingFiles,
                         testing::Values(FailingFile{"json_full", true, "/dev/full", ENOSPC},
                                         FailingFile{"csv_full", false, "/dev/full", ENOSPC},
                                         FailingFile{"json_not_synced", true, "/dev/null", EINVAL},
                                         FailingFile{"csv_not_synced", false, "/dev/null", EINVAL}),
                         [](const testing::TestParamInfo<FailingFile>& info) { return std::string(info.param.name); });

// A write that the system takes only in part (here the file size limit
// stands in for a disk that fills up in the middle of a record) leaves the
// files as they were, and the next record follows the last whole one.
Record update(const std::string& time, const std::string& station, const std::string& slot, const std::string& label,
              const std::string& result = "updated")
{
    Record r = recordAt(time, result == "updated" ? "" : "no reply");
    r.station = station;
    r.slot = slot;
    r.label = label;
    r.result = result;
    return r;
}

// The labels already updated, from every station's records in the folder
// and every month: each with its latest update, whatever came after it.
TEST_F(RecordBookFiles, UpdatedLabelsAreEachLabelsLatestUpdateInEveryFile)
{
    const std::string other = utf8(u8"Линия 3");
    const std::string hostile = "KV\"7;=1+1\\";
    {
        RecordBook mine(folder_, kStation);
        RecordBook theirs(folder_, other);
        for (const auto& [book, record] : std::vector<std::pair<RecordBook*, Record>>{
                 {&mine, update("2026-11-20T10:00:00+03:00", kStation, "A1", "L1")},
                 {&theirs, update("2026-11-30T23:00:00+03:00", other, "C1", "L1")},
                 {&mine, update("2026-12-01T09:00:00+03:00", kStation, "B2", "L1")},
                 // A later attempt that failed does not hide the update.
                 {&mine, update("2026-12-02T09:00:00+03:00", kStation, "A1", "L1", "no-reply")},
                 {&mine, update("2026-12-03T09:00:00+03:00", kStation, "A1", "L2", "no-reply")},
                 {&mine, update("2026-12-03T09:10:00+03:00", kStation, "updated", "L8", "no-reply")},
                 {&mine, update("2026-12-03T09:30:00+03:00", kStation, "A1", "")},
                 {&theirs, update("2026-12-05T08:00:00+03:00", other, "C2", "L3")},
                 // Two at one second: the one written later.
                 {&mine, update("2026-12-04T10:00:00+03:00", kStation, "A1", "L9")},
                 {&mine, update("2026-12-04T10:00:00+03:00", kStation, "B2", "L9")},
                 // The clocks went back between these two: the second is the later.
                 {&mine, update("2026-10-25T02:30:00+03:00", kStation, "A1", "L4")},
                 {&theirs, update("2026-10-25T02:10:00+02:00", other, "C1", "L4")},
                 {&theirs, update("2026-12-06T08:00:00+03:00", other, "C1", hostile)},
             })
            ASSERT_FALSE(book->write(record));
    }
    // What no record book wrote: a line cut short, words, a line written
    // before labels were, and a record in a file of another kind.
    const std::string cut = recordJsonLine(update("2026-12-07T08:00:00+03:00", kStation, "A1", "L5"));
    std::ofstream(dir_ / "records" / host::pathFromUtf8(json_), std::ios::binary | std::ios::app)
        << cut.substr(0, cut.size() - 20) << "\nnot a record\n"
        << "{\"time\":\"2026-12-07T09:00:00+03:00\",\"result\":\"updated\",\"label\":\"L7\"}\n";
    const std::string old = recordJsonLine(update("2026-12-08T08:00:00+03:00", kStation, "A1", ""));
    std::ofstream(dir_ / "records" / host::pathFromUtf8(json_), std::ios::binary | std::ios::app)
        << old.substr(0, old.find(R"(,"label":)")) << "}\n";
    put(local("notes.txt"), recordJsonLine(update("2026-12-09T08:00:00+03:00", kStation, "A1", "L6")));

    const std::map<std::string, EarlierUpdate> expected{
        {"L1", {"2026-12-01T09:00:00+03:00", kStation, "B2"}}, {"L3", {"2026-12-05T08:00:00+03:00", other, "C2"}},
        {"L4", {"2026-10-25T02:10:00+02:00", other, "C1"}},    {"L9", {"2026-12-04T10:00:00+03:00", kStation, "B2"}},
        {hostile, {"2026-12-06T08:00:00+03:00", other, "C1"}},
    };
    EXPECT_EQ(RecordBook(folder_, kStation).updatedLabels(), expected);
    // Any station's book in the folder finds the same.
    EXPECT_EQ(RecordBook(folder_, "another").updatedLabels(), expected);
}

TEST_F(RecordBookFiles, AFolderWithoutRecordsHasNoUpdatedLabels)
{
    EXPECT_TRUE(RecordBook(folder_, kStation).updatedLabels().empty());
    EXPECT_TRUE(RecordBook(host::utf8FromPath(dir_ / "none"), kStation).updatedLabels().empty());
}

TEST_F(RecordBookFiles, AWriteCutOffInTheMiddleLeavesNoHalfRecord)
{
    RecordBook book(folder_, kStation);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "whole")));
    const std::string json = read(local(json_));
    const std::string csv = read(local(csv_));

    ASSERT_NE(std::signal(SIGXFSZ, SIG_IGN), SIG_ERR);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = std::max(json.size(), csv.size()) + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = book.write(recordAt("2026-12-14T09:03:06+03:00", "cut off"));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_NE(std::signal(SIGXFSZ, SIG_DFL), SIG_ERR);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, EFBIG);
    EXPECT_EQ(read(local(json_)), json);
    EXPECT_EQ(read(local(csv_)), csv);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:07+03:00", "next")));
    EXPECT_EQ(jsonReasons(read(local(json_))), (std::vector<std::string>{"whole", "next"}));
    EXPECT_EQ(csvReasons(read(local(csv_))), (std::vector<std::string>{"whole", "next"}));
}
#endif

// What the copy to the share told, as the book's user sees it.
class ShareLog {
public:
    void attach(RecordBook& book)
    {
        book.onShareChange([this](ShareState state, const RecordFailure& why) {
            const std::lock_guard lock(mutex_);
            states_.push_back(state);
            failures_.push_back(why);
        });
    }
    std::vector<ShareState> states() const
    {
        const std::lock_guard lock(mutex_);
        return states_;
    }
    RecordFailure failure(std::size_t i) const
    {
        const std::lock_guard lock(mutex_);
        return failures_.at(i);
    }

private:
    mutable std::mutex mutex_;
    std::vector<ShareState> states_;
    std::vector<RecordFailure> failures_;
};

class RecordBookShare : public RecordBookFiles {
protected:
    // Whether the share holds the local files byte for byte.
    bool caughtUp(const std::vector<std::string>& names) const
    {
        for (const std::string& name : names) {
            if (!fs::exists(host::pathFromUtf8(shared(name))) || read(shared(name)) != read(local(name)))
                return false;
        }
        return true;
    }
};

TEST_F(RecordBookShare, EveryRecordReachesTheShareByteForByte)
{
    fs::create_directories(dir_ / "share");
    ShareLog log;
    RecordBook book(folder_, kStation, share_);
    log.attach(book);
    for (const char* reason : {"one", "two", "three"})
        ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", reason)));
    EXPECT_TRUE(korv::test::waitFor([&] { return caughtUp({json_, csv_}); }));
    EXPECT_EQ(log.states(), std::vector<ShareState>{});
}

TEST_F(RecordBookShare, AShareAwayAndBackGetsEveryRecordOnce)
{
    fs::create_directories(dir_ / "share");
    ShareLog log;
    RecordBook book(folder_, kStation, share_);
    log.attach(book);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "before")));
    ASSERT_TRUE(korv::test::waitFor([&] { return caughtUp({json_, csv_}); }));

    // The copy may still be in its pass: removed again then.
    ASSERT_TRUE(korv::test::waitFor([&] {
        std::error_code busy;
        fs::remove_all(dir_ / "share", busy);
        return !busy;
    }));
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:06+03:00", "while away")));
    ASSERT_TRUE(korv::test::waitFor([&] { return !log.states().empty(); }));
    EXPECT_EQ(log.failure(0).code, ENOENT);
    EXPECT_EQ(log.failure(0).file, share_);

    // No write wakes the copy now: it tries again of its own accord.
    fs::create_directories(dir_ / "share");
    EXPECT_TRUE(korv::test::waitFor([&] { return log.states().size() == 2; }));
    EXPECT_EQ(log.states(), (std::vector<ShareState>{ShareState::Away, ShareState::Copied}));
    EXPECT_TRUE(caughtUp({json_, csv_}));
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:07+03:00", "after")));
    EXPECT_TRUE(korv::test::waitFor([&] { return caughtUp({json_, csv_}); }));
    EXPECT_EQ(jsonReasons(read(shared(json_))), (std::vector<std::string>{"before", "while away", "after"}));
    EXPECT_EQ(log.states().size(), 2u);
}

TEST_F(RecordBookShare, ABookStartingCatchesUpWithWhatAnEarlierRunLeft)
{
    {
        RecordBook earlier(folder_, kStation);
        ASSERT_FALSE(earlier.write(recordAt("2026-11-30T09:03:05+03:00", "november")));
        ASSERT_FALSE(earlier.write(recordAt("2026-12-14T09:03:05+03:00", "december")));
    }
    fs::create_directories(dir_ / "share");
    // A copy cut off in the middle of a record, and another station's file
    // that is none of this book's business.
    put(shared(json_), read(local(json_)).substr(0, 30));
    put(shared("Other 2026-12.jsonl"), "other");
    put(local("Other 2026-12.jsonl"), "other, and more");
    RecordBook book(folder_, kStation, share_);
    EXPECT_TRUE(korv::test::waitFor([&] {
        return caughtUp({json_, csv_, kStation + " 2026-11.jsonl", kStation + " 2026-11.csv"});
    }));
    EXPECT_EQ(read(shared("Other 2026-12.jsonl")), "other");
}

TEST_F(RecordBookShare, ABookEndingTriesTheShareOnceMore)
{
    ShareLog log;
    {
        RecordBook book(folder_, kStation, share_);
        log.attach(book);
        ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "last")));
        ASSERT_TRUE(korv::test::waitFor([&] { return !log.states().empty(); }));
        fs::create_directories(dir_ / "share");
    }
    EXPECT_TRUE(caughtUp({json_, csv_}));
}

TEST_F(RecordBookShare, AListenerGivenLaterIsToldTheShareIsAway)
{
    ShareLog first;
    ShareLog later;
    RecordBook book(folder_, kStation, share_);
    first.attach(book);
    ASSERT_TRUE(korv::test::waitFor([&] { return !first.states().empty(); }));
    later.attach(book);
    ASSERT_TRUE(korv::test::waitFor([&] { return !later.states().empty(); }));
    EXPECT_EQ(later.states(), std::vector<ShareState>{ShareState::Away});
    EXPECT_EQ(later.failure(0).file, share_);
    EXPECT_EQ(first.states(), std::vector<ShareState>{ShareState::Away});
}

struct ForeignCopy {
    const char* name;
    std::string share;  // the share's copy, against the local file's one record
};

void PrintTo(const ForeignCopy& copy, std::ostream* out)
{
    *out << copy.name;
}

class RecordBookForeignCopies : public RecordBookShare, public testing::WithParamInterface<ForeignCopy> {};

TEST_P(RecordBookForeignCopies, AreLeftAsTheyAreAndReported)
{
    fs::create_directories(dir_ / "share");
    put(shared(json_), GetParam().share);
    ShareLog log;
    RecordBook book(folder_, kStation, share_);
    log.attach(book);
    ASSERT_FALSE(book.write(recordAt("2026-12-14T09:03:05+03:00", "ours")));
    ASSERT_TRUE(korv::test::waitFor([&] { return !log.states().empty(); }));
    EXPECT_EQ(log.states().front(), ShareState::Away);
    EXPECT_EQ(log.failure(0).code, EEXIST);
    EXPECT_EQ(log.failure(0).file, shared(json_));
    EXPECT_EQ(read(shared(json_)), GetParam().share);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBookForeignCopies,
                         testing::Values(ForeignCopy{"longer", std::string(4000, 'x') + "\n"},
                                         ForeignCopy{"different", "{\"x\":1}\n"}),
                         [](const testing::TestParamInfo<ForeignCopy>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A share that hangs (a pipe with no reader stands in: opening it never
// returns) keeps neither the records nor the book's end waiting for it.
TEST_F(RecordBookShare, AHungShareHoldsUpNeitherWritesNorTheEnd)
{
    fs::create_directories(dir_ / "share");
    ASSERT_EQ(mkfifo(shared(json_).c_str(), 0600), 0);
    ShareLog log;
    auto book = std::make_unique<RecordBook>(folder_, kStation, share_);
    log.attach(*book);
    ASSERT_FALSE(book->write(recordAt("2026-12-14T09:03:05+03:00", "one")));
    ASSERT_FALSE(book->write(recordAt("2026-12-14T09:03:06+03:00", "two")));
    // The book ends on a thread of its own, which is left behind should
    // the end never come.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread ending([book = std::move(book), ended]() mutable {
        book.reset();
        *ended = true;
    });
    const bool done = korv::test::waitFor([&] { return ended->load(); });
    if (done)
        ending.join();
    else
        ending.detach();
    EXPECT_TRUE(done);
    EXPECT_EQ(log.states(), std::vector<ShareState>{}) << "the share did not hang";
    EXPECT_EQ(jsonReasons(read(local(json_))), (std::vector<std::string>{"one", "two"}));
}
#endif

}  // namespace
}  // namespace korv::records
