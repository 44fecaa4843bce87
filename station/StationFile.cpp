#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "host/Uuid.h"
#include "image/ImageFile.h"
#include "lang/Translate.h"
#include "serial/PortName.h"
#include "station/Station.h"
#include "text/Encodings.h"
#include "update/Protocol.h"

namespace korv::station {
namespace {

using lang::fill;
using lang::tr;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A shared folder as the system the file is made on writes one, for the
// new file's commented-out example.
#ifdef _WIN32
constexpr const char* kSharedExample = "\\\\server\\line\\records";
#else
constexpr const char* kSharedExample = "/mnt/line/records";
#endif

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The offset of the first byte that starts no well-formed UTF-8 sequence.
std::optional<std::size_t> badUtf8At(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text.substr(i));
        if (length == 0)
            return i;
        i += length;
    }
    return std::nullopt;
}

// Absolute on either system: a station file written on one may name the
// other's paths, and neither must be taken against the file's folder.
bool isAbsolute(std::string_view path)
{
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return true;
    const bool driveLetter
        = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return driveLetter && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string resolved(std::string_view path, const std::string& folder)
{
    if (isAbsolute(path) || folder.empty())
        return std::string(path);
    std::string joined = folder;
    if (joined.back() != '/' && joined.back() != '\\')
        joined += kSeparator;
    return joined.append(path);
}

enum class Key {
    Station,
    Image,
    Models,
    Records,
    Shared,
    Labels,
    LabelPattern,
    Operator,
    OperatorTimeout,
    BadgePrefix,
    WorkOrder,
    WorkOrderPrefix,
    ImageSha256,
    StationId,
    Socket,
    Port,
    Device
};

struct KeyName {
    std::string_view name;
    Key key;
};

constexpr KeyName kKeys[] = {{"station", Key::Station},
                             {"image", Key::Image},
                             {"models", Key::Models},
                             {"records", Key::Records},
                             {"shared", Key::Shared},
                             {"labels", Key::Labels},
                             {"label_pattern", Key::LabelPattern},
                             {"operator", Key::Operator},
                             {"operator_timeout", Key::OperatorTimeout},
                             {"badge_prefix", Key::BadgePrefix},
                             {"work_order", Key::WorkOrder},
                             {"work_order_prefix", Key::WorkOrderPrefix},
                             {"image_sha256", Key::ImageSha256},
                             {"station_id", Key::StationId},
                             {"socket", Key::Socket},
                             {"port", Key::Port},
                             {"device", Key::Device}};

// The longest time without a device before an operator is signed out: a day.
constexpr int kMaxOperatorMinutes = 24 * 60;
constexpr std::size_t kSha256Digits = 64;

// "required", "optional" or "off" in any letter case; none for anything else.
std::optional<LabelRule> ruleOf(std::string_view value)
{
    const std::string lower = asciiLower(value);
    if (lower == "off")
        return LabelRule::Off;
    if (lower == "optional")
        return LabelRule::Optional;
    if (lower == "required")
        return LabelRule::Required;
    return std::nullopt;
}

// Whole minutes, 1 to kMaxOperatorMinutes, written as plain digits.
std::optional<int> minutesOf(std::string_view value)
{
    if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int minutes = 0;
    for (const char c : value)
        minutes = minutes * 10 + (c - '0');
    if (minutes < 1 || minutes > kMaxOperatorMinutes)
        return std::nullopt;
    return minutes;
}

// 64 hex digits in either case, as lower case; none for anything else.
std::optional<std::string> sha256Of(std::string_view value)
{
    if (value.size() != kSha256Digits || value.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    return asciiLower(value);
}

std::optional<Key> keyNamed(std::string_view name)
{
    const std::string lower = asciiLower(name);
    for (const KeyName& k : kKeys) {
        if (k.name == lower)
            return k.key;
    }
    return std::nullopt;
}

bool isSlotKey(Key key)
{
    return key == Key::Socket || key == Key::Port || key == Key::Device;
}

// The problems found, kept to the first kMaxProblems by line however many
// come: a file of a million bad lines costs no more than a short one.
class Problems {
public:
    void add(int line, std::string text)
    {
        list_.push_back({line, std::move(text)});
        if (list_.size() >= 4 * kMaxProblems)
            trim();
    }

    bool empty() const { return list_.empty(); }

    std::vector<StationProblem> take()
    {
        trim();
        if (dropped_ > 0)
            list_.push_back(
                {0,
                 fill(lang::trn("and %1 more problem", "and %1 more problems", dropped_), {std::to_string(dropped_)})});
        return std::move(list_);
    }

private:
    void trim()
    {
        std::stable_sort(list_.begin(), list_.end(),
                         [](const StationProblem& a, const StationProblem& b) { return a.line < b.line; });
        if (list_.size() > kMaxProblems) {
            dropped_ += list_.size() - kMaxProblems;
            list_.resize(kMaxProblems);
        }
    }

    std::vector<StationProblem> list_;
    std::size_t dropped_ = 0;
};

std::string lineWord(int line)
{
    return std::to_string(line);
}

// The slot whose section is being read.
struct OpenSlot {
    Slot slot;
    int placeLine = 0;
    bool counted = false;  // within kMaxSlots, so kept
    std::map<Key, int> keys;
};

class Parser {
public:
    Parser(std::string folder, bool allowNoSlots) : folder_(std::move(folder)), allowNoSlots_(allowNoSlots) {}

    void parse(std::string_view text)
    {
        if (text.size() > kMaxFileBytes) {
            problems_.add(
                0,
                fill(tr("the file is larger than %1 bytes: it is no station file"), {std::to_string(kMaxFileBytes)}));
            return;
        }
        if (text.substr(0, kBom.size()) == kBom)
            text.remove_prefix(kBom.size());
        if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(zero), '\n');
            problems_.add(static_cast<int>(line), tr("the file holds a zero byte: it is no text file"));
            return;
        }
        int number = 0;
        while (!text.empty()) {
            ++number;
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            parseLine(number, line);
        }
        closeSlot();
        if (stationKeys_.count(Key::Station) == 0)
            problems_.add(0, tr("the station's name is missing: the file needs a line \"station = NAME\""));
        if (station_.slots.empty() && !allowNoSlots_ && !slotSeen_)
            problems_.add(0,
                          tr("the file names no slot: each slot is a section \"[NAME]\" with its socket, port "
                             "or device"));
        if (station_.records.empty())
            station_.records = folder_.empty() ? std::string(".") : folder_;
    }

    Station& station() { return station_; }
    Problems& problems() { return problems_; }

private:
    void parseLine(int number, std::string_view line)
    {
        // A refused section line still opens a slot, so that its keys are
        // not taken for the station's as well.
        const bool section = !trimmed(line).empty() && trimmed(line).front() == '[';
        if (line.size() > kMaxLineBytes) {
            problems_.add(number, fill(tr("the line is longer than %1 bytes"), {std::to_string(kMaxLineBytes)}));
            if (section)
                openNamelessSlot(number);
            return;
        }
        if (const auto bad = badUtf8At(line)) {
            problems_.add(number,
                          fill(tr("the line is not UTF-8 text (byte %1 of the line)"), {std::to_string(*bad + 1)}));
            if (section)
                openNamelessSlot(number);
            return;
        }
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#' || text.front() == ';')
            return;
        if (text.front() == '[') {
            openSlot(number, text);
            return;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || trimmed(text.substr(0, equals)).empty()) {
            problems_.add(number, tr("the line is neither \"key = value\", a section \"[NAME]\" nor a comment"));
            return;
        }
        setting(number, trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)));
    }

    void openNamelessSlot(int number)
    {
        closeSlot();
        slotSeen_ = true;
        slot_.emplace();
        slot_->slot.line = number;
    }

    void openSlot(int number, std::string_view text)
    {
        openNamelessSlot(number);
        if (text.back() != ']' || text.size() < 2) {
            problems_.add(number, tr("a section line must end with ']'"));
            return;
        }
        const std::string_view name = trimmed(text.substr(1, text.size() - 2));
        if (const std::string why = slotNameProblem(name); !why.empty()) {
            problems_.add(number, why);
            return;
        }
        slot_->slot.name = std::string(name);
        if (const auto seen = slotNames_.find(slot_->slot.name); seen != slotNames_.end()) {
            problems_.add(number,
                          fill(tr("the slot %1 is named twice: at lines %2 and %3"),
                               {slot_->slot.name, lineWord(seen->second), lineWord(number)}));
            return;
        }
        slotNames_.emplace(slot_->slot.name, number);
        if (slotCount_ == kMaxSlots) {
            problems_.add(number,
                          fill(tr("more than %1 slots: a station has at most %1"), {std::to_string(kMaxSlots)}));
        }
        ++slotCount_;
        slot_->counted = slotCount_ <= kMaxSlots;
    }

    void closeSlot()
    {
        if (!slot_)
            return;
        OpenSlot open = std::move(*slot_);
        slot_.reset();
        if (open.slot.name.empty())
            return;  // its section line was refused already
        if (open.placeLine == 0) {
            problems_.add(open.slot.line,
                          fill(tr("the slot %1 has no place: give one of socket, port or device"), {open.slot.name}));
            return;
        }
        if (open.counted)
            station_.slots.push_back(std::move(open.slot));
    }

    void setting(int number, std::string_view name, std::string_view value)
    {
        const std::optional<Key> key = keyNamed(name);
        if (!key) {
            problems_.add(number, fill(tr("unknown key %1"), {name}));
            return;
        }
        const std::string keyName = asciiLower(name);
        // The station's id may stand after the slots too: a station appends
        // it to a file that lacks one.
        const bool anywhere = *key == Key::StationId;
        if (isSlotKey(*key) && !slot_) {
            problems_.add(number, fill(tr("%1 belongs to a slot: put it after the slot's line \"[NAME]\""), {keyName}));
            return;
        }
        if (!isSlotKey(*key) && !anywhere && slot_) {
            problems_.add(
                number,
                fill(tr("%1 belongs to the station: put it before the first slot's line \"[NAME]\""), {keyName}));
            return;
        }
        std::map<Key, int>& seen = slot_ && !anywhere ? slot_->keys : stationKeys_;
        if (const auto first = seen.find(*key); first != seen.end()) {
            problems_.add(number, fill(tr("%1 is given twice: first at line %2"), {keyName, lineWord(first->second)}));
            return;
        }
        seen.emplace(*key, number);
        if (value.empty()) {
            problems_.add(number, fill(tr("%1 has no value"), {keyName}));
            return;
        }
        if (holdsControl(value)) {
            problems_.add(number, fill(tr("the value of %1 holds a control character"), {keyName}));
            return;
        }
        if (isSlotKey(*key))
            place(number, *key, value);
        else
            stationSetting(number, *key, value);
    }

    void stationSetting(int number, Key key, std::string_view value)
    {
        switch (key) {
        case Key::Station:
            station_.name = std::string(value);
            break;
        case Key::Image:
            station_.image = resolved(value, folder_);
            station_.imageLine = number;
            break;
        case Key::Models:
            models(number, value);
            break;
        case Key::Records:
            station_.records = resolved(value, folder_);
            break;
        case Key::Shared:
            station_.shared = resolved(value, folder_);
            break;
        case Key::Labels:
        case Key::Operator:
            rule(number, key, value);
            break;
        case Key::LabelPattern:
            labelPattern(number, value);
            break;
        case Key::OperatorTimeout:
            if (const std::optional<int> minutes = minutesOf(value))
                station_.operatorTimeout = std::chrono::minutes(*minutes);
            else
                problems_.add(number,
                              fill(tr("operator_timeout is a whole number of minutes, 1 to %1, not %2"),
                                   {std::to_string(kMaxOperatorMinutes), value}));
            break;
        case Key::BadgePrefix:
        case Key::WorkOrder:
        case Key::WorkOrderPrefix:
            code(number, key, value);
            break;
        case Key::ImageSha256:
            if (std::optional<std::string> sha256 = sha256Of(value))
                station_.imageSha256 = std::move(*sha256);
            else
                problems_.add(number, tr("image_sha256 is not 64 hexadecimal digits"));
            break;
        case Key::StationId:
            station_.stationId = uuidOf(value);
            if (station_.stationId.empty())
                problems_.add(number,
                              tr("station_id is not a UUID: 32 hexadecimal digits in groups of 8-4-4-4-12, such as "
                                 "0f8e3a52-6c1d-4b7e-9a20-5d4c3b2a1f09"));
            break;
        default:
            break;
        }
    }

    // A prefix of scanned codes, or the work order a scanned one would
    // stand for: no longer than a code may be, or no code could match it.
    void code(int number, Key key, std::string_view value)
    {
        const char* name = key == Key::BadgePrefix ? "badge_prefix"
            : key == Key::WorkOrder                ? "work_order"
                                                   : "work_order_prefix";
        if (value.size() > kMaxCodeBytes) {
            problems_.add(number,
                          fill(tr("%1 is longer than %2 bytes, the most a scanned code holds"),
                               {name, std::to_string(kMaxCodeBytes)}));
            return;
        }
        std::string& field = key == Key::BadgePrefix ? station_.badgePrefix
            : key == Key::WorkOrder                  ? station_.workOrder
                                                     : station_.workOrderPrefix;
        field = std::string(value);
    }

    void rule(int number, Key key, std::string_view value)
    {
        const std::optional<LabelRule> level = ruleOf(value);
        if (!level) {
            problems_.add(number,
                          fill(tr("%1 is required, optional or off, not %2"),
                               {key == Key::Labels ? "labels" : "operator", value}));
            return;
        }
        if (key == Key::Labels)
            station_.labels = *level;
        else
            station_.operatorRule = *level == LabelRule::Required ? SignIn::Required
                : *level == LabelRule::Optional                   ? SignIn::Optional
                                                                  : SignIn::Off;
    }

    void labelPattern(int number, std::string_view value)
    {
        std::variant<LabelPattern, std::string> compiled = LabelPattern::compile(std::string(value));
        if (auto* why = std::get_if<std::string>(&compiled)) {
            problems_.add(number, std::move(*why));
            return;
        }
        station_.labelPattern = std::move(std::get<LabelPattern>(compiled));
        station_.labelPatternLine = number;
    }

    void models(int number, std::string_view value)
    {
        while (true) {
            const std::size_t comma = value.find(',');
            const std::string_view model = trimmed(value.substr(0, comma));
            if (model.empty()) {
                problems_.add(number, tr("models holds an empty name: separate the models with single commas"));
                station_.models.clear();
                return;
            }
            station_.models.emplace_back(model);
            if (comma == std::string_view::npos)
                return;
            value.remove_prefix(comma + 1);
        }
    }

    void place(int number, Key key, std::string_view value)
    {
        if (slot_->placeLine != 0) {
            if (slot_->slot.name.empty())
                return;  // its section line was refused already
            problems_.add(number,
                          fill(tr("the slot %1 already has its place at line %2: a slot has only one of "
                                  "socket, port or device"),
                               {slot_->slot.name, lineWord(slot_->placeLine)}));
            return;
        }
        slot_->placeLine = number;
        SlotPlace where;
        switch (key) {
        case Key::Port: {
            const int port = exactPortNumber(value);
            if (port == 0) {
                problems_.add(number, fill(tr("%1 is no port name: a port is COM1 to COM255"), {value}));
                return;
            }
            where = PortPlace{port};
            break;
        }
        case Key::Device:
            where = DevicePlace{resolved(value, folder_)};
            break;
        default:
            where = SocketPlace{std::string(value)};
            break;
        }
        slot_->slot.place = where;
        if (slot_->slot.name.empty() || !slot_->counted)
            return;
        const std::string placeId = std::string(placeKey(where)) + ':' + placeValue(where);
        if (const auto other = places_.find(placeId); other != places_.end()) {
            const char* pattern = std::holds_alternative<SocketPlace>(where)
                ? tr("the slot %1 has the same socket as the slot %2 at line %3")
                : std::holds_alternative<PortPlace>(where)
                ? tr("the slot %1 has the same port as the slot %2 at line %3")
                : tr("the slot %1 has the same device as the slot %2 at line %3");
            problems_.add(number,
                          fill(pattern, {slot_->slot.name, other->second.first, lineWord(other->second.second)}));
            return;
        }
        places_.emplace(placeId, std::make_pair(slot_->slot.name, number));
    }

    std::string folder_;
    bool allowNoSlots_;
    Station station_;
    Problems problems_;
    bool slotSeen_ = false;
    std::map<Key, int> stationKeys_;
    std::optional<OpenSlot> slot_;
    std::size_t slotCount_ = 0;
    std::unordered_map<std::string, int> slotNames_;
    std::unordered_map<std::string, std::pair<std::string, int>> places_;
};

ParsedStation result(Parser& parser)
{
    ParsedStation parsed;
    if (parser.problems().empty())
        parsed.station = std::move(parser.station());
    parsed.problems = parser.problems().take();
    return parsed;
}

// The file's folder: its parent, or "." for a bare file name.
std::string folderOf(const std::string& path)
{
    const std::string parent = host::utf8FromPath(host::pathFromUtf8(path).parent_path());
    return parent.empty() ? std::string(".") : parent;
}

// Each line of text as a comment of the new file.
void addComment(std::string& out, std::string_view text)
{
    while (true) {
        const std::size_t end = text.find('\n');
        out += "# ";
        out.append(text.substr(0, end));
        out += '\n';
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// What the station_id line is for, above it.
std::string stationIdComment()
{
    return tr("The station's own id, which every record carries: it tells stations of one name apart.\n"
              "Keep it; a copy of this file for another station needs a new one\n"
              "(delete the line there, and that station adds one when it starts).");
}

}  // namespace

std::string slotNameProblem(std::string_view name)
{
    if (trimmed(name).empty())
        return tr("a slot's name is empty");
    if (trimmed(name).size() != name.size())
        return tr("a slot's name cannot begin or end with a blank");
    if (name.find(']') != std::string_view::npos)
        return tr("a slot's name cannot hold ']'");
    if (holdsControl(name))
        return tr("a slot's name cannot hold a line break or a control character");
    if (badUtf8At(name))
        return tr("a slot's name is not UTF-8 text");
    return {};
}

ParsedStation parseStation(std::string_view text, const std::string& folder, bool allowNoSlots)
{
    Parser parser(folder, allowNoSlots);
    parser.parse(text);
    return result(parser);
}

ParsedStation readStationFile(const std::string& path, bool allowNoSlots)
{
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(host::openFile(path, "rb"), &std::fclose);
    if (!file)
        return {std::nullopt,
                {{0,
                  fill(tr("cannot open the station file %1: %2"),
                       {path, lang::systemErrorText(errno != 0 ? errno : ENOENT)})}}};
    // One byte more than allowed tells a file that is too large without
    // reading all of it.
    std::string text(kMaxFileBytes + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get()) != 0)
        return {std::nullopt,
                {{0,
                  fill(tr("cannot read the station file %1: %2"),
                       {path, lang::systemErrorText(errno != 0 ? errno : EIO)})}}};
    text.resize(got);

    Parser parser(folderOf(path), allowNoSlots);
    parser.parse(text);
    const Station& station = parser.station();
    if (station.imageLine != 0) {
        const ImageFileContents image = readImageFile(station.image, protocol::kImageBytes);
        if (!image.bytes)
            parser.problems().add(station.imageLine, image.error);
    }
    return result(parser);
}

std::string newStationText(const std::string& stationName, const std::string& stationId, const std::string& image,
                           const std::string& imageSha256)
{
    std::string text;
    addComment(text,
               tr("A station of the production line, for korvantemis-flash --station.\n"
                  "Each setting is \"key = value\" on a line of its own; a line that begins\n"
                  "with # or ; is a comment. Paths are absolute or taken from this file's folder."));
    text += "\n";
    addComment(text, tr("The station's name, as the records give it."));
    text += "station = " + stationName + "\n\n";
    // Without one the station gives itself one when it starts.
    if (!stationId.empty()) {
        addComment(text, stationIdComment());
        text += "station_id = " + stationId + "\n\n";
    }
    addComment(text,
               fill(tr("The image to write: a file of exactly %1 bytes.\n"
                       "Without it the program writes its built-in image."),
                    {std::to_string(protocol::kImageBytes)}));
    text += (image.empty() ? std::string("# image = firmware.bin") : "image = " + image) + "\n\n";
    addComment(text,
               tr("The device models accepted (the second word of the device's identity),\n"
                  "separated by commas, each compared whole; Latin letters in either case.\n"
                  "Without it every model is accepted."));
    text += "# models = KV-12, KV-14\n\n";
    addComment(text, tr("The folder the records go to; without it this file's folder."));
    text += "# records = records\n\n";
    addComment(text, tr("A folder the records are copied to as well, such as one on a server."));
    text += std::string("# shared = ") + kSharedExample + "\n\n";
    addComment(text,
               tr("Whether each device's label is scanned before the device is written:\n"
                  "required, optional or off (the default)."));
    text += "# labels = required\n\n";
    addComment(text,
               tr("What a label looks like: a regular expression (ECMAScript) that the whole\n"
                  "code must match; a code that does not is refused."));
    text += "# label_pattern = KV[0-9]{8}\n\n";
    addComment(text,
               tr("Whether an operator signs in, by a badge or a name, before the slots\n"
                  "take devices: required, optional or off (the default)."));
    text += "# operator = required\n\n";
    addComment(text,
               tr("After how many minutes without a device the operator is signed out\n"
                  "(1 to 1440); without it never."));
    text += "# operator_timeout = 30\n\n";
    addComment(text, tr("A scanned code that begins with this is an operator's badge."));
    text += "# badge_prefix = OP-\n\n";
    addComment(text, tr("The work order every record names, when this station has a fixed one."));
    text += "# work_order = WO-2026-117\n\n";
    addComment(text, tr("A scanned code that begins with this is the work order, the whole code."));
    text += "# work_order_prefix = WO-\n\n";
    addComment(text,
               tr("The image's SHA-256 (64 hexadecimal digits): the station starts only with\n"
                  "exactly that image. Another image needs its own checksum here."));
    text += (imageSha256.empty() ? "# image_sha256 = " + std::string(kSha256Digits, '0')
                                 : "image_sha256 = " + imageSha256)
        + "\n\n";
    addComment(text,
               tr("The slots, each a section [NAME] with the one place of its adapter:\n"
                  "  socket = the USB socket the adapter is plugged into,\n"
                  "  port = a port name (COM5), or\n"
                  "  device = a device path (/dev/ttyS0).\n"
                  "No two slots have the same name or place."));
    return text;
}

const char* placeKey(const SlotPlace& place)
{
    return std::holds_alternative<SocketPlace>(place) ? "socket"
        : std::holds_alternative<PortPlace>(place)    ? "port"
                                                      : "device";
}

std::string placeValue(const SlotPlace& place)
{
    if (const auto* socket = std::get_if<SocketPlace>(&place))
        return socket->name;
    if (const auto* port = std::get_if<PortPlace>(&place))
        return portNameOf(port->number);
    return std::get<DevicePlace>(place).path;
}

std::string stationIdText(const std::string& stationId)
{
    std::string text = "\n";
    addComment(text, stationIdComment());
    return text + "station_id = " + stationId + "\n";
}

int appendStationId(const std::string& path, const std::string& stationId)
{
    errno = 0;
    // Read and appended to through one handle: "a+" writes at the end
    // wherever it last read.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(host::openFile(path, "a+b"), &std::fclose);
    if (!file)
        return errno != 0 ? errno : EIO;
    std::string text(kMaxFileBytes + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get()) != 0)
        return errno != 0 ? errno : EIO;
    text.resize(got);
    const std::size_t firstEnd = text.find('\n');
    const bool crlf = firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
    std::string added;
    for (const char c : stationIdText(stationId)) {
        if (c == '\n' && crlf)
            added += '\r';
        added += c;
    }
    // A last line without its end is ended first; one cut after its CR
    // takes only the LF.
    if (!text.empty() && text.back() != '\n')
        added.insert(0, text.back() == '\r' || !crlf ? "\n" : "\r\n");
    errno = 0;
    if (std::fseek(file.get(), 0, SEEK_END) != 0
        || std::fwrite(added.data(), 1, added.size(), file.get()) != added.size())
        return errno != 0 ? errno : EIO;
    return host::syncFile(file.get());
}

std::string slotText(const Slot& slot)
{
    return "\n[" + slot.name + "]\n" + placeKey(slot.place) + " = " + placeValue(slot.place) + "\n";
}

std::string problemText(const std::string& path, const StationProblem& problem)
{
    if (problem.line == 0)
        return path + ": " + problem.text;
    return fill(tr("%1, line %2: %3"), {path, std::to_string(problem.line), problem.text});
}

}  // namespace korv::station
