/*
 * Handles the identification step. A nonzero open result asks for the identity request to be sent,
 * and each received text is then accepted only if it contains a space and its first word equals
 * the identity word, ignoring case. An accepted reply turns words two and three into the device
 * line as status text, steps the identified flag and fires Identified; every failure fires
 * Rejected and the no-device message. A chosen port is only passed on as the open-port event.
 */
#include "update/Identification.h"

#include "update/Ascii.h"
#include "update/IdentificationTexts.h"
#include "update/Protocol.h"

namespace korv {
namespace {

// Splits off the next word at the first space before the first zero byte; no
// such space makes the whole rest the word.
std::string_view nextWord(std::string_view& rest)
{
    // Only the part before the first zero byte is searched for a space, but the word is cut from
    // the whole rest: "A\0B C" has no space in "A", so the whole "A\0B C" becomes the word.
    const std::string_view searched = rest.substr(0, rest.find('\0'));
    const std::size_t space = searched.find(' ');
    if (space == std::string_view::npos) {
        const std::string_view word = rest;
        rest = {};
        return word;
    }
    const std::string_view word = rest.substr(0, space);
    // Only one space is skipped, so two spaces in a row give an empty next word.
    rest.remove_prefix(space + 1);
    return word;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Replaces every marker not directly followed by a decimal digit; the inserted
// text is not searched again.
std::string replaceMarker(std::string_view text, std::string_view marker, std::string_view with)
{
    std::string out;
    out.reserve(text.size() + with.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // "%1" inside "%10" is left alone because a digit follows, while a marker at the very end
        // of the text is replaced.
        const bool marked = text.compare(i, marker.size(), marker) == 0
            && !(i + marker.size() < text.size() && isDigit(text[i + marker.size()]));
        if (marked) {
            out.append(with);
            i += marker.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

ReplyWords replyWords(std::string_view text)
{
    ReplyWords words;
    words.first = nextWord(text);
    words.second = nextWord(text);
    words.third = nextWord(text);
    return words;
}

std::string deviceLine(std::string_view word2, std::string_view word3)
{
    // The "%2" pass runs over the output of the "%1" pass, which is why a "%2" brought in by word
    // 2 is replaced as well.
    const std::string line = replaceMarker(replaceMarker(texts::kDeviceLineFormat.view(), "%1", word2), "%2", word3);
    std::string shown;
    shown.reserve(line.size());
    for (char c : line) {
        if (c == '\x01')
            continue;
        shown.push_back(c == '\0' ? '%' : c);
    }
    return shown;
}

void TClassMultiElementEx_24E88F0::onInput(IdentificationInput k, const TData& value)
{
    switch (k) {
    case IdentificationInput::OpenResult:
        openResult(value);
        break;
    case IdentificationInput::PortChosen:
        // The value is passed on unchanged; opening the port is left to whatever listens on
        // OpenPort.
        eventOut(IdentificationEvent::OpenPort).fire(value);
        break;
    case IdentificationInput::ReceivedText:
        received(value.toText());
        break;
    }
}

TData TClassMultiElementEx_24E88F0::value(IdentificationValueOutput k) const
{
    if (k == IdentificationValueOutput::IdentifiedFlag)
        return TData(identified_.load());
    return {};
}

void TClassMultiElementEx_24E88F0::openResult(const TData& result) const
{
    // Zero means no port was opened, so no request is sent and the search ends with the no-device
    // message.
    if (result.toInt() == 0) {
        eventOut(IdentificationEvent::Rejected).fire();
        eventOut(IdentificationEvent::StatusText).fire(TData(texts::kNoDevice.str()));
        return;
    }
    eventOut(IdentificationEvent::SendRequest).fire(TData(std::string(protocol::kIdentityRequest)));
}

void TClassMultiElementEx_24E88F0::received(const std::string& text)
{
    // A text without any space is rejected whole, carrying the text itself; later rejections carry
    // only the first word.
    if (text.find(' ') == std::string::npos) {
        eventOut(IdentificationEvent::Rejected).fire(TData(text));
        eventOut(IdentificationEvent::StatusText).fire(TData(texts::kNoDevice.str()));
        return;
    }
    const ReplyWords words = replyWords(text);
    if (!equalIgnoringCase(words.first, protocol::kIdentityWord)) {
        eventOut(IdentificationEvent::Rejected).fire(TData(std::string(words.first)));
        eventOut(IdentificationEvent::StatusText).fire(TData(texts::kNoDevice.str()));
        return;
    }
    eventOut(IdentificationEvent::StatusText).fire(TData(deviceLine(words.second, words.third)));
    // The flag's range is 0 to 1: a step past 1 comes back to 0.
    const std::int32_t flag = identified_.load();
    identified_.store(flag >= 1 ? 0 : flag + 1);
    eventOut(IdentificationEvent::Identified).fire(TData(std::string(words.first)));
}

}  // namespace korv
