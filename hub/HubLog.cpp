#include "hub/HubLog.h"

#include <cstdio>
#include <cstdlib>

#include "text/Encodings.h"

namespace korv::hub {
namespace {

bool toJournal()
{
    // Set by systemd for a service whose standard error is the journal.
    static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;  // NOLINT(concurrency-mt-unsafe)
    return journal;
}

}  // namespace

std::string logSafe(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text.front());
        const std::size_t length = b < 0x80 ? 1 : utf8SequenceLength(text);
        if (b == '\\') {
            out += "\\\\";
            text.remove_prefix(1);
            continue;
        }
        if (b < 0x20 || b == 0x7F || length == 0) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
            text.remove_prefix(1);
            continue;
        }
        out += text.substr(0, length);
        text.remove_prefix(length);
    }
    return out;
}

void logLine(Priority priority, std::string_view text)
{
    std::string line = toJournal() ? "<" + std::to_string(static_cast<int>(priority)) + ">" : "korvantemis-hub: ";
    line += text;
    line += '\n';
    // One write, so that lines of two threads never mix.
    // A log that cannot be written has nowhere to say so.
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fflush(stderr);
}

}  // namespace korv::hub
