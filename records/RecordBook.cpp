#include "records/RecordBook.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "lang/Translate.h"
#include "records/System.h"
#include "text/Encodings.h"

namespace korv::records {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// While the share is away it is tried again this often.
constexpr auto kRetryPeriod = 3s;
// How long the book's end waits for the copy's last try. A share that hangs
// in a system call (a network folder that stopped answering) cannot be
// interrupted portably: the copy's thread is then left to finish or to end
// with the program, and the book returns.
constexpr auto kLastTryLimit = 5s;
// How much of a shared copy's end is compared with the local file before
// bytes are appended to it: enough to tell another station's file apart.
constexpr std::int64_t kTailCompared = 4096;
constexpr std::size_t kCopyChunk = 64 * 1024;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File openFile(const std::string& path, const char* mode)
{
    // Unbuffered: each write reaches the system at once, so that a failed
    // one leaves nothing in a buffer to be written after the cut below.
    File file(host::openFile(path, mode), &std::fclose);
    if (file && std::setvbuf(file.get(), nullptr, _IONBF, 0) != 0) {
        file.reset();
        errno = EIO;
    }
    return file;
}

RecordFailure failure(const std::string& file, int code)
{
    return {file, code, code == 0 ? std::string() : lang::systemErrorText(code)};
}

bool isMonth(std::string_view text)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return text.size() == 7 && digit(text[0]) && digit(text[1]) && digit(text[2]) && digit(text[3]) && text[4] == '-'
        && digit(text[5]) && digit(text[6]);
}

// The record's month, from its own time; the month now when its time is
// not in the expected form.
std::string monthOf(const Record& record)
{
    const std::string_view time = record.time;
    if (time.size() >= 7 && isMonth(time.substr(0, 7)))
        return std::string(time.substr(0, 7));
    return system::currentMonth();
}

// The station's name as part of a file name that both systems accept: no
// separator, wildcard or control character, no dot or blank at its end
// (Windows drops those), and valid UTF-8; Cyrillic stays.
std::string fileNameOf(const std::string& given)
{
    std::string_view station = given;
    std::string name;
    while (!station.empty()) {
        const std::size_t length = utf8SequenceLength(station);
        const auto byte = static_cast<unsigned char>(station.front());
        if (length == 0 || byte < 0x20 || byte == 0x7F
            || std::string_view(R"(/\:*?"<>|)").find(station.front()) != std::string_view::npos) {
            name += '_';
            station.remove_prefix(length == 0 ? 1 : length);
        } else {
            name += station.substr(0, length);
            station.remove_prefix(length);
        }
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name.empty() ? "station" : name;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    const char separator = static_cast<char>(fs::path::preferred_separator);
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == separator)
        return folder + name;
    return folder + separator + name;
}

constexpr std::string_view kJsonSuffix = ".jsonl";
constexpr std::string_view kCsvSuffix = ".csv";

// A record's text appended to one of its files, which can be taken back
// while the record is not yet in the other.
class Appended {
public:
    // Appends text to the file, synced. A new file begins with beginning; a
    // file whose last line was left unended (a run cut off by a power loss)
    // gets lineEnd first, so that the new record stands on a line of its
    // own. On failure the file is cut back to its size before, so that no
    // half record stays in it for a reader to meet.
    std::optional<RecordFailure> append(const std::string& path, std::string_view beginning, std::string_view text,
                                        std::string_view lineEnd)
    {
        file_ = openFile(path, "a+b");
        if (!file_)
            return failure(path, errno);
        std::FILE* f = file_.get();
        if (std::fseek(f, 0, SEEK_END) != 0)
            return failure(path, errno);
        size_ = std::ftell(f);
        if (size_ < 0)
            return failure(path, errno);
        std::string bytes;
        if (size_ == 0) {
            bytes = beginning;
        } else if (std::fseek(f, -1, SEEK_END) == 0 && std::fgetc(f) != '\n') {
            bytes = lineEnd;
        }
        bytes += text;
        int error = 0;
        if (std::fseek(f, 0, SEEK_END) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            error = errno;
        if (error == 0)
            error = host::syncFile(f);
        if (error != 0) {
            takeBack();
            return failure(path, error);
        }
        return std::nullopt;
    }

    // Cuts the file back to its size before the record. A device that
    // cannot be cut (a full one standing in for a disk) has nothing to cut
    // back; the next record then starts a new line.
    void takeBack()
    {
        if (file_ && size_ >= 0 && system::truncateFile(file_.get(), size_) == 0)
            host::syncFile(file_.get());
    }

private:
    File file_{nullptr, &std::fclose};
    long size_ = -1;
};

// What the copy's thread shares with the book. It is kept alive by both, so
// that a thread left behind in a hung share's system call touches nothing
// the book has freed.
struct Shared {
    std::string folder;
    std::string fileStation;  // the station's name as in its files' names
    std::string share;

    std::mutex writing;  // one record at a time; the copy measures files between records

    std::mutex mutex;
    std::condition_variable changed;
    bool pending = true;  // the first pass catches up with what earlier runs left
    bool stopping = false;
    bool finished = false;
    bool newListener = false;  // told of a share that is away, though it is no change

    std::mutex telling;
    std::function<void(ShareState, const RecordFailure&)> told;

    std::string path(const std::string& month, std::string_view suffix) const
    {
        return inFolder(folder, fileStation + " " + month + std::string(suffix));
    }
};

struct LocalFile {
    std::string name;
    std::int64_t size = 0;
};

// This station's files in the local folder with their sizes, each taken
// between two records, so that the copy never takes a record half written.
std::vector<LocalFile> stationFiles(Shared& s)
{
    std::vector<LocalFile> files;
    const std::lock_guard lock(s.writing);
    std::error_code error;
    fs::directory_iterator entries(host::pathFromUtf8(s.folder), error);
    if (error)
        return files;
    const std::string prefix = s.fileStation + " ";
    for (const fs::directory_entry& entry : entries) {
        const std::string name = host::utf8FromPath(entry.path().filename());
        if (name.size() <= prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::string_view suffix = rest.substr(7);
        if (!isMonth(rest.substr(0, 7)) || (suffix != kJsonSuffix && suffix != kCsvSuffix))
            continue;
        const std::uintmax_t size = entry.file_size(error);
        if (!error)
            files.push_back({name, static_cast<std::int64_t>(size)});
    }
    return files;
}

// Brings the shared copy of one file up to the local one's size: the bytes
// past the copy's length are appended, so that a copy cut off anywhere, in
// this run or an earlier one, is continued with nothing lost or doubled. A
// copy that is longer, or whose end differs from the local file, is no
// earlier state of this file: it is left as it is and reported.
std::optional<RecordFailure> catchUpFile(const Shared& s, const LocalFile& local)
{
    const std::string sharePath = inFolder(s.share, local.name);
    const std::string localPath = inFolder(s.folder, local.name);
    // A share that went away, also in the middle of this pass, is told by
    // its folder: that is what the line's people look for.
    const auto shareGone = [&] {
        std::error_code ignored;
        return !fs::is_directory(host::pathFromUtf8(s.share), ignored);
    };
    const auto shareFailure
        = [&](int error) { return shareGone() ? failure(s.share, ENOENT) : failure(sharePath, error); };
    long shared = 0;
    std::string theirs;
    if (const File copy = openFile(sharePath, "rb")) {
        if (std::fseek(copy.get(), 0, SEEK_END) != 0 || (shared = std::ftell(copy.get())) < 0)
            return shareFailure(errno);
        if (shared == local.size)
            return std::nullopt;
        if (shared > local.size)
            return failure(sharePath, EEXIST);
        theirs.resize(static_cast<std::size_t>(std::min<std::int64_t>(shared, kTailCompared)));
        if (std::fseek(copy.get(), shared - static_cast<long>(theirs.size()), SEEK_SET) != 0
            || std::fread(theirs.data(), 1, theirs.size(), copy.get()) != theirs.size())
            return shareFailure(errno);
    } else if (const int error = errno; error != ENOENT || shareGone()) {
        return shareFailure(error);
    }
    const File source = openFile(localPath, "rb");
    if (!source)
        return failure(localPath, errno);
    std::string ours(theirs.size(), '\0');
    if (std::fseek(source.get(), shared - static_cast<long>(ours.size()), SEEK_SET) != 0
        || std::fread(ours.data(), 1, ours.size(), source.get()) != ours.size())
        return failure(localPath, errno);
    if (ours != theirs)
        return failure(sharePath, EEXIST);
    const File share = openFile(sharePath, "ab");
    if (!share)
        return shareFailure(errno);
    std::vector<char> chunk(kCopyChunk);
    std::int64_t left = local.size - shared;
    while (left > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyChunk));
        if (std::fread(chunk.data(), 1, want, source.get()) != want)
            return failure(localPath, errno);
        if (std::fwrite(chunk.data(), 1, want, share.get()) != want)
            return shareFailure(errno);
        left -= static_cast<std::int64_t>(want);
    }
    if (const int error = host::syncFile(share.get()); error != 0)
        return shareFailure(error);
    return std::nullopt;
}

std::optional<RecordFailure> catchUp(Shared& s)
{
    // The shared folder is never made here: where a network share is not
    // mounted, its mount point is a local folder, and records put there
    // would never reach the share.
    std::error_code error;
    if (!fs::is_directory(host::pathFromUtf8(s.share), error))
        return failure(s.share, ENOENT);
    for (const LocalFile& file : stationFiles(s)) {
        if (file.size == 0)
            continue;
        if (auto failed = catchUpFile(s, file))
            return failed;
    }
    return std::nullopt;
}

void tell(Shared& s, ShareState state, const RecordFailure& why)
{
    const std::lock_guard lock(s.telling);
    if (s.told)
        s.told(state, why);
}

void copyLoop(const std::shared_ptr<Shared>& s)
{
    ShareState state = ShareState::Copied;
    std::unique_lock lock(s->mutex);
    for (;;) {
        const bool last = s->stopping;
        const bool fresh = std::exchange(s->newListener, false);
        s->pending = false;
        lock.unlock();
        const std::optional<RecordFailure> failed = catchUp(*s);
        const ShareState now = failed ? ShareState::Away : ShareState::Copied;
        if (now != state || (fresh && now == ShareState::Away)) {
            state = now;
            tell(*s, state, failed.value_or(RecordFailure{}));
        }
        lock.lock();
        if (last)
            break;
        auto woken = [&] { return s->pending || s->stopping; };
        if (failed)
            s->changed.wait_for(lock, kRetryPeriod, woken);
        else
            s->changed.wait(lock, woken);
    }
    s->finished = true;
    s->changed.notify_all();
}

// The moment an isoTimestamp() names, in seconds since 1970 UTC, so that
// records written on either side of a change of the clocks compare in
// their order; none for a time not written so.
std::optional<std::int64_t> instantOf(std::string_view time)
{
    const std::optional<Day> day = dayOf(time);
    if (!day || time.size() != 25 || time[10] != 'T' || time[13] != ':' || time[16] != ':'
        || (time[19] != '+' && time[19] != '-') || time[22] != ':')
        return std::nullopt;
    int parts[5] = {};
    const std::size_t offsets[5] = {11, 14, 17, 20, 23};
    for (int i = 0; i < 5; ++i) {
        const char tens = time[offsets[i]];
        const char ones = time[offsets[i] + 1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
            return std::nullopt;
        parts[i] = (tens - '0') * 10 + (ones - '0');
    }
    const std::int64_t offset = (time[19] == '-' ? -1 : 1) * (parts[3] * 3600 + parts[4] * 60);
    const std::int64_t days = std::chrono::sys_days(*day).time_since_epoch().count();
    return days * 86400 + parts[0] * 3600 + parts[1] * 60 + parts[2] - offset;
}

// Whether the line may be an update, found without reading it whole: a
// line without the word as a whole text is none, and is passed over at
// the cost of one search. Reading the record decides.
bool mayBeUpdate(std::string_view line)
{
    return line.find(":\"updated\"") != std::string_view::npos;
}

// Whether a record at `time` comes after the one kept: by the moment when
// both tell one, else by the text (later files and lines win a tie). The
// kept time is read again only here, when a label comes back: the index
// holds nothing more than it gives.
bool isLater(const EarlierUpdate& kept, const std::string& time)
{
    const std::optional<std::int64_t> keptInstant = instantOf(kept.time);
    const std::optional<std::int64_t> instant = instantOf(time);
    if (keptInstant && instant)
        return *instant >= *keptInstant;
    return time >= kept.time;
}

void takeUpdates(const fs::path& file, std::map<std::string, EarlierUpdate>& latest)
{
    const File f = openFile(host::utf8FromPath(file), "rb");
    if (!f)
        return;
    // A failure leaves the library's own buffer, which serves as well.
    static_cast<void>(std::setvbuf(f.get(), nullptr, _IOFBF, 0));
    constexpr std::size_t kChunk = 1 << 20;
    std::string buffer;
    std::vector<char> chunk(kChunk);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f.get());
        buffer.append(chunk.data(), got);
        std::size_t start = 0;
        for (std::size_t end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n', start)) {
            const std::string_view line = std::string_view(buffer).substr(start, end - start);
            start = end + 1;
            if (!mayBeUpdate(line))
                continue;
            std::optional<Record> record = readRecordLine(line);
            if (!record || record->result != "updated" || record->label.empty())
                continue;
            auto [kept, fresh] = latest.try_emplace(std::move(record->label));
            if (fresh || isLater(kept->second, record->time))
                kept->second = {std::move(record->time), std::move(record->station), std::move(record->slot)};
        }
        buffer.erase(0, start);
        if (got < chunk.size())
            break;
    }
}

}  // namespace

struct RecordBook::State {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread copier;
};

RecordBook::RecordBook(std::string folder, const std::string& station, std::string shared)
    : state_(std::make_unique<State>())
{
    Shared& s = *state_->shared;
    s.folder = std::move(folder);
    s.fileStation = fileNameOf(station);
    s.share = std::move(shared);
    if (!s.share.empty())
        state_->copier = std::thread([s = state_->shared] { copyLoop(s); });
}

RecordBook::~RecordBook()
{
    if (!state_->copier.joinable())
        return;
    const std::shared_ptr<Shared> s = state_->shared;
    std::unique_lock lock(s->mutex);
    s->stopping = true;
    s->changed.notify_all();
    const bool finished = s->changed.wait_for(lock, kLastTryLimit, [&] { return s->finished; });
    lock.unlock();
    if (finished) {
        state_->copier.join();
        return;
    }
    // Stuck in the share: whatever it tells later goes nowhere.
    {
        const std::lock_guard telling(s->telling);
        s->told = nullptr;
    }
    state_->copier.detach();
}

std::optional<RecordFailure> RecordBook::check()
{
    Shared& s = *state_->shared;
    std::error_code error;
    fs::create_directories(host::pathFromUtf8(s.folder), error);
    // Whether it was made or not, opening the files for appending is what
    // tells whether records can be written, with the system's own reason.
    const std::lock_guard lock(s.writing);
    const std::string month = system::currentMonth();
    for (const std::string_view suffix : {kJsonSuffix, kCsvSuffix}) {
        const std::string path = s.path(month, suffix);
        if (!openFile(path, "ab"))
            return failure(path, errno);
    }
    return std::nullopt;
}

std::optional<RecordFailure> RecordBook::write(const Record& record)
{
    Shared& s = *state_->shared;
    std::optional<RecordFailure> failed;
    {
        const std::lock_guard lock(s.writing);
        const std::string month = monthOf(record);
        // A record is in both files or in neither: the JSON line first, and
        // when the CSV row cannot follow it, the line is taken back.
        Appended json;
        failed = json.append(s.path(month, kJsonSuffix), {}, recordJsonLine(record), "\n");
        if (!failed) {
            const std::string bom = std::string(kUtf8Bom) + csvHeader();
            failed = Appended().append(s.path(month, kCsvSuffix), bom, csvRow(record), "\r\n");
            if (failed)
                json.takeBack();
        }
    }
    if (!s.share.empty()) {
        const std::lock_guard lock(s.mutex);
        s.pending = true;
        s.changed.notify_all();
    }
    return failed;
}

void RecordBook::onShareChange(std::function<void(ShareState, const RecordFailure&)> told)
{
    Shared& s = *state_->shared;
    {
        const std::lock_guard lock(s.telling);
        s.told = std::move(told);
    }
    // A share found away before anyone listened is told on the next pass.
    const std::lock_guard lock(s.mutex);
    s.newListener = true;
    s.pending = true;
    s.changed.notify_all();
}

std::map<std::string, EarlierUpdate> RecordBook::updatedLabels() const
{
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator entries(host::pathFromUtf8(state_->shared->folder), error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code unknown;
        if (entries->path().extension() == kJsonSuffix && entries->is_regular_file(unknown))
            files.push_back(entries->path());
    }
    // The same order on every system, so that a tie is settled alike.
    std::sort(files.begin(), files.end());
    std::map<std::string, EarlierUpdate> labels;
    for (const fs::path& file : files)
        takeUpdates(file, labels);
    return labels;
}

std::vector<RecordOutline> RecordBook::recordsOfDay(Day day) const
{
    Shared& s = *state_->shared;
    std::vector<RecordOutline> outlines;
    const std::lock_guard lock(s.writing);
    const File file = openFile(s.path(dayText(day).substr(0, 7), kJsonSuffix), "rb");
    if (!file)
        return outlines;
    std::string line;
    for (int c = std::fgetc(file.get());; c = std::fgetc(file.get())) {
        if (c != '\n' && c != EOF) {
            line += static_cast<char>(c);
            continue;
        }
        if (std::optional<RecordOutline> outline = outlineOf(line); outline && dayOf(outline->time) == day)
            outlines.push_back(std::move(*outline));
        line.clear();
        if (c == EOF)
            break;
    }
    return outlines;
}

}  // namespace korv::records
