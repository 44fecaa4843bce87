#include "console/ResultJson.h"

#include <cstddef>
#include <cstdio>

#include "console/Reasons.h"
#include "text/Encodings.h"

namespace korv::console {

using jobs::resultName;
using jobs::Summary;

std::string jsonLine(const Summary& s)
{
    const std::string reason = reasonText(s, true);
    const auto deviceText = [&](const std::string& cp1251) {
        return s.identity ? jsonString(cp1251ToUtf8(cp1251)) : std::string("null");
    };
    std::string line = "{";
    if (!s.slot.empty())
        line += "\"slot\":" + jsonString(s.slot) + ",";
    line += "\"port\":" + jsonString(s.port);
    line += ",\"path\":" + (s.path.empty() ? std::string("null") : jsonString(s.path));
    line += ",\"device\":" + deviceText(s.identity ? s.identity->name : std::string());
    line += ",\"version\":" + deviceText(s.identity ? s.identity->version : std::string());
    line += ",\"reply\":" + deviceText(s.identity ? s.identity->reply : std::string());
    line += ",\"bytes\":" + std::to_string(s.progress.bytes);
    line += ",\"blocks\":" + std::to_string(s.progress.blocks);
    if (s.transferRan) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", s.progress.seconds);  // NOLINT(cert-err33-c): fits
        line += ",\"seconds\":" + std::string(seconds);
    } else {
        line += ",\"seconds\":null";
    }
    line += ",\"result\":" + jsonString(resultName(s.outcome));
    line += ",\"reason\":" + (reason.empty() ? std::string("null") : jsonString(reason));
    if (!s.imageSha256.empty())
        line += ",\"image_sha256\":" + jsonString(s.imageSha256);
    if (!s.time.empty())
        line += ",\"time\":" + jsonString(s.time);
    return line + "}";
}

}  // namespace korv::console
