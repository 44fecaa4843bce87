// The transfer's judging of replies during a transfer, driven through its
// inputs: starts, ticks, received texts (right acknowledgements and finished
// replies, near misses and noise) and changes of the check-value field. A
// model written apart from the code says what each stimulus must do.

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Require.h"
#include "update/ManualReplyTimer.h"
#include "update/Protocol.h"
#include "update/Transfer.h"

using korv::TData;
using korv::TransferEvent;
using korv::TransferInput;
namespace protocol = korv::protocol;
using korv::fuzz::require;

namespace {

// Three blocks, so that a run of inputs also reads past the end of the image.
constexpr std::size_t kImageSize = 3 * protocol::kBlockBytes;

// Image bytes are i*89 + i/kBlockBytes + 7 truncated to 8 bits: i=0 gives 7 and i=1 gives 96, and
// the block term shifts each later block's pattern by one.
std::vector<std::uint8_t> image()
{
    std::vector<std::uint8_t> bytes(kImageSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 89 + i / protocol::kBlockBytes + 7);
    return bytes;
}

// CRC-16/MODBUS bit by bit.
std::uint16_t crcStep(std::uint16_t crc, std::uint8_t byte)
{
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    return crc;
}

// The field's text as the rule reads it: one "$" skipped, then hex digits;
// only the last four digits matter to a 16-bit value.
std::uint16_t fieldValue(const std::string& text)
{
    std::size_t i = !text.empty() && text[0] == '$' ? 1 : 0;
    std::string digits;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])))
        digits.push_back(text[i++]);
    // Only the last four digits are kept: "$12ABCD" reads the digits "12ABCD" and gives 0xABCD;
    // text with no leading hex digits, such as "zz", gives 0.
    if (digits.size() > 4)
        digits = digits.substr(digits.size() - 4);
    return digits.empty() ? 0 : static_cast<std::uint16_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

std::string upperHex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        // High nibble first, in upper case: the bytes 0x12 0xAB give "12AB".
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::string valueBytes(std::uint16_t v)
{
    // High byte first, the order in which the device replies.
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

// An event, or the timer being started or stopped (no event).
struct Fired {
    // Empty for a timer start or stop, and the value then holds the observer's text.
    std::optional<TransferEvent> event;
    TData value;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korv::delivery::switchOn();
    FuzzedDataProvider input(data, size);

    const std::vector<std::uint8_t> bytes = image();
    korv::RequestQueue requests;
    korv::testing::ManualTimers timers;
    std::string field = "FFFF";
    std::string wire;  // image bytes and the start command, as written
    std::vector<Fired> fired;
    // Timer starts and stops go into the same list as events, so their order relative to the
    // events is checked too.
    timers.observe = [&fired](const char* what) { fired.push_back({std::nullopt, TData(what)}); };
    korv::Transfer transfer(requests, korv::ImageStore(bytes), timers.factory());
    // The transfer reads the check-value field through this input, so what it sees is the model's
    // field string.
    transfer.dataInput(korv::TransferDataInput::CheckValueField).connect([&field] { return TData(field); });
    // Every event kind is connected; each lambda keeps its own kind k to tell them apart.
    for (const TransferEvent k : korv::everyPort<TransferEvent>())
        transfer.event(k).connect([&, k](TData v) {
            if (k == TransferEvent::Send)
                wire += v.toText();
            else if (k == TransferEvent::CheckValueText)
                field = v.toText();
            // Single-byte sends are block bytes, which are checked from wire, and CheckValueText
            // only updates field, so fired keeps just the entries whose order the model checks.
            if (k != TransferEvent::CheckValueText && !(k == TransferEvent::Send && v.toText().size() == 1))
                fired.push_back({k, std::move(v)});
        });

    // The model. The value replies are judged against is the one of the
    // last byte sent; the next byte starts from whatever the field holds.
    std::optional<std::uint16_t> judged;
    // Counts past the end of the image too, where blocks carry zero bytes.
    std::size_t sent = 0;  // image bytes sent
    int blocks = 0;
    int silence = 0;
    bool running = false;

    // Checks that a whole block went out, and takes its CRC (starting from crc) as the value later
    // replies are judged against.
    const auto expectBlock = [&](std::size_t wireBefore, std::uint16_t crc) {
        require(wire.size() == wireBefore + protocol::kBlockBytes, "a block is a run of single-byte writes");
        for (int i = 0; i < protocol::kBlockBytes; ++i) {
            const std::uint8_t b = sent < bytes.size() ? bytes[sent] : 0;
            require(static_cast<std::uint8_t>(wire[wireBefore + i]) == b,
                    "blocks carry the image in order, then zero bytes past its end");
            crc = crcStep(crc, b);
            ++sent;
        }
        require(field == upperHex(valueBytes(crc)), "the field holds the running check value");
        judged = crc;
    };

    while (input.remaining_bytes() > 0) {
        fired.clear();
        const std::size_t wireBefore = wire.size();
        // The CRC that a block sent by this input starts from: the field as it stood before the
        // input.
        const std::uint16_t start = fieldValue(field);
        switch (input.ConsumeIntegralInRange(0, 6)) {
        case 0:
            transfer.onInput(TransferInput::Start, TData(std::int32_t{0}));
            expectBlock(wireBefore, start);
            running = true;
            // Block bytes and field updates are filtered out, so a start leaves only the timer's
            // own entry.
            require(fired.size() == 1 && !fired[0].event && fired[0].value == TData("timer start"),
                    "a start starts the timer and fires no event of its own");
            break;
        case 1:
            timers.timer->tick();
            if (running) {
                // silence wraps to 0 after kSilenceMax, so the timeout fires again only after a
                // full cycle.
                silence = silence == korv::Transfer::kSilenceMax ? 0 : silence + 1;
            }
            // Only the tick at which silence equals kSilentTicks fires a Failed event carrying
            // that count; every other tick fires nothing.
            require(fired.size() == (running && silence == protocol::kSilentTicks ? 1u : 0u)
                        && (fired.empty()
                            || (fired[0].event == TransferEvent::Failed
                                && fired[0].value == TData(std::int32_t{protocol::kSilentTicks}))),
                    "the last silent tick, and only it, reports the timeout with the count of silent ticks");
            break;
        case 2:
            // A new field text changes where the next block's CRC starts, not the value that
            // replies are judged against.
            field = input.ConsumeRandomLengthString(8);
            break;
        default: {
            // Before any start, judged is empty: replies are built from 0xFFFF, and finished and
            // acknowledged stay false, so every reply is rejected.
            const std::uint16_t crc = judged.value_or(0xFFFF);
            std::string reply;
            const int kind = input.ConsumeIntegralInRange(0, 3);
            if (kind == 0)
                reply = valueBytes(crc);
            else if (kind == 1)
                reply = valueBytes(crc) + std::string(protocol::kFinishedMark);
            else if (kind == 2)
                reply = valueBytes(static_cast<std::uint16_t>(crc ^ input.ConsumeIntegral<std::uint16_t>()))
                    + input.ConsumeRandomLengthString(3);
            else
                reply = input.ConsumeRandomLengthString(6);
            // The device's rule: its value high byte first, the finished mark added when finished.
            const bool finished = judged && reply == valueBytes(crc) + std::string(protocol::kFinishedMark);
            // A finished reply is longer than an acknowledgement, so at most one of the two is
            // true.
            const bool acknowledged = judged && reply == valueBytes(crc);
            transfer.onInput(TransferInput::ReceivedText, TData(reply));
            std::size_t next = 0;
            if (finished) {
                require(wire.substr(wireBefore) == protocol::kStartCommand,
                        "the finished reply writes the start command and nothing else");
                require(fired.size() >= 2 && fired[0].event == TransferEvent::Send
                            && fired[1].event == TransferEvent::Finished && fired[1].value == TData(upperHex(reply)),
                        "the finished reply: the start command, then success with its rendering");
                next = 2;
                require(fired.size() > next && !fired[next].event && fired[next].value == TData("timer stop"),
                        "the finished reply stops the timer");
                ++next;
                running = false;
            } else if (acknowledged) {
                // Progress counts up by one and wraps to 0 on the block numbered kBlocks - 1.
                blocks = blocks == protocol::kBlocks - 1 ? 0 : blocks + 1;
                require(!fired.empty() && fired[0].event == TransferEvent::Progress
                            && fired[0].value == TData(std::int32_t{blocks}),
                        "an acknowledgement moves the progress on by one, the last block's count wrapping to 0");
                // The next block starts from start, the field before this reply, so a field edited
                // between replies feeds into the new CRC.
                expectBlock(wireBefore, start);
                next = 1;
            } else {
                require(wire.size() == wireBefore, "a rejected reply writes nothing");
                require(!fired.empty() && fired[0].event == TransferEvent::Failed
                            && fired[0].value == TData(upperHex(reply)),
                        "a rejected reply reports failure with its rendering");
                next = 1;
            }
            // Whatever came before it, the last entry fired is Judged, carrying the reply
            // unchanged.
            require(fired.size() == next + 1 && fired[next].event == TransferEvent::Judged
                        && fired[next].value == TData(reply),
                    "every reply is handed on unchanged once judged, and nothing else fires");
            // Any reply, accepted or not, ends the silence.
            silence = 0;
            break;
        }
        }
        // Checked after every input: the timer runs from a start until a finished reply.
        require(timers.timer->isRunning() == running, "the timer runs from a start until the finished reply");
    }
    return 0;
}
