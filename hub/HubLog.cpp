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
        if (b < 0x20 || b == 0x7F || length == 0 || b == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, b == '\\' ? "\\\\" : "\\x%02X", b);
            out += hex;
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
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace korv::hub
