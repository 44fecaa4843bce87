#include "serial/SerialDevice.h"

namespace korv {

const char* serialErrorName(SerialError kind)
{
    switch (kind) {
    case SerialError::None:
        return "no error";
    case SerialError::NotFound:
        return "not found";
    case SerialError::Busy:
        return "busy";
    case SerialError::AccessDenied:
        return "access denied";
    case SerialError::NotATerminal:
        return "not a serial line";
    case SerialError::SettingsRefused:
        return "settings refused";
    case SerialError::TimedOut:
        return "timed out";
    case SerialError::Cancelled:
        return "cancelled";
    case SerialError::Gone:
        return "gone";
    case SerialError::Io:
        return "input/output failure";
    }
    return "unknown";
}

std::string describe(const SerialFailure& failure)
{
    if (failure.text.empty())
        return serialErrorName(failure.kind);
    if (failure.code == 0)
        return failure.text;
    return failure.text + " (error " + std::to_string(failure.code) + ")";
}

bool bitRateAccepted(unsigned readBack, unsigned asked)
{
    constexpr unsigned long long kTolerancePerMille = 10;
    const unsigned long long diff = readBack > asked ? readBack - asked : asked - readBack;
    return diff * 1000 <= asked * kTolerancePerMille;
}

std::string describe(const LineReadBack& line)
{
    std::string text = std::to_string(line.bitRate) + " bit/s";
    if (line.inputBitRate != 0 && line.inputBitRate != line.bitRate)
        text += " (in " + std::to_string(line.inputBitRate) + " bit/s)";
    text += ", " + std::to_string(line.dataBits) + " data bits, parity " + std::string(1, line.parity) + ", "
        + line.stopBits + " stop bit" + (std::string_view(line.stopBits) == "1" ? "" : "s");
    if (!line.hardwareFlow && !line.softwareFlow)
        text += ", no flow control";
    if (line.hardwareFlow)
        text += ", hardware flow control";
    if (line.softwareFlow)
        text += ", XON/XOFF";
    const auto level = [](const char* name, const std::optional<bool>& raised) {
        return std::string(", ") + name + (!raised ? " unknown" : *raised ? " on" : " off");
    };
    return text + level("DTR", line.dtr) + level("RTS", line.rts);
}

}  // namespace korv
