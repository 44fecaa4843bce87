/*
 * Renders, parses and steps the four-hex-digit check value, and judges device replies against the
 * replies it expects. update steps the CRC from the field's current text and hands the new text
 * back through store. It then reads the field again, so the expected finished reply is whatever
 * the field now holds with the finished mark's hex appended. judge renders a reply as hex and
 * compares it, ignoring case, first with the finished reply and then with the acknowledgement.
 */
#include "update/CheckValue.h"

#include <array>

#include "update/Ascii.h"

namespace korv {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The hex rendering of the finished mark that ends the finished reply.
constexpr std::array<char, 2 * protocol::kFinishedMark.size()> kFinishedSuffix = [] {
    std::array<char, 2 * protocol::kFinishedMark.size()> hex{};
    for (std::size_t i = 0; i < protocol::kFinishedMark.size(); ++i) {
        const auto b = static_cast<unsigned char>(protocol::kFinishedMark[i]);
        hex[2 * i] = kHexDigits[b >> 4];
        hex[2 * i + 1] = kHexDigits[b & 0xFu];
    }
    return hex;
}();

// Any other character gives -1, which ends the digit run in parseHexValue.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string valueText(std::uint16_t value)
{
    std::string text(4, '0');
    // Fills from the right, so 0x1A2 gives "01A2", with the untouched first position keeping its
    // '0'.
    for (int i = 3; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xFu];
        value = static_cast<std::uint16_t>(value >> 4);
    }
    return text;
}

std::uint16_t parseHexValue(std::string_view text)
{
    if (!text.empty() && text.front() == '$')
        text.remove_prefix(1);
    std::uint32_t v = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            break;
        // Overflow is harmless, since unsigned arithmetic wraps modulo 2^32 and only the low 16
        // bits are kept; "$12345" gives 0x2345, the value of its last four digits.
        v = v * 16u + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::uint16_t>(v & 0xFFFFu);
}

std::string hexRendering(std::string_view bytes)
{
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex.push_back(kHexDigits[b >> 4]);
        hex.push_back(kHexDigits[b & 0xFu]);
    }
    return hex;
}

void CheckValue::update(std::uint8_t b, const DataIn& field, const EventOut& store)
{
    const std::uint16_t c = crc16::step(parseHexValue(field.read().toText()), b);
    std::string text = valueText(c);
    store.fire(TData(text));
    // Read back rather than reusing text, so the finished expectation follows what the field
    // actually holds after the store.
    const std::string readBack = field.read().toText();
    expectedFinished_.assign(readBack).append(kFinishedSuffix.data(), kFinishedSuffix.size());
    expectedAck_ = std::move(text);
}

Verdict CheckValue::judge(std::string_view reply, std::string& hex) const
{
    hex = hexRendering(reply);
    // The finished reply is tried first, so a reply matching it is never counted as an
    // acknowledgement.
    if (equalIgnoringCase(hex, expectedFinished_))
        return Verdict::Finished;
    if (equalIgnoringCase(hex, expectedAck_))
        return Verdict::Acknowledgement;
    return Verdict::Rejected;
}

}  // namespace korv
