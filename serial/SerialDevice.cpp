/*
 * Turns serial failures and line read-backs into words for a person, and judges whether the bit
 * rate a driver took is close enough to the one asked. Kind names are marked under the "serial
 * failure" context, and describe translates them in that same context.
 */
#include "serial/SerialDevice.h"

#include "lang/Translate.h"

namespace korv {

const char* serialErrorName(SerialError kind)
{
    switch (kind) {
    case SerialError::None:
        return lang::NC_("serial failure", "no error");
    case SerialError::NotFound:
        return lang::NC_("serial failure", "not found");
    case SerialError::Busy:
        return lang::NC_("serial failure", "busy");
    case SerialError::AccessDenied:
        return lang::NC_("serial failure", "access denied");
    case SerialError::NotATerminal:
        return lang::NC_("serial failure", "not a serial line");
    case SerialError::SettingsRefused:
        return lang::NC_("serial failure", "settings refused");
    case SerialError::TimedOut:
        return lang::NC_("serial failure", "timed out");
    case SerialError::Cancelled:
        return lang::NC_("serial failure", "cancelled");
    case SerialError::Gone:
        return lang::NC_("serial failure", "gone");
    case SerialError::Io:
        return lang::NC_("serial failure", "input/output failure");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return lang::NC_("serial failure", "unknown");
}

std::string describe(const SerialFailure& failure)
{
    // Without the system's words the kind's name stands alone; with words but code 0 the words
    // stand alone, as in "the port is not open"; otherwise the code follows them.
    if (failure.text.empty())
        return lang::trc("serial failure", serialErrorName(failure.kind));
    if (failure.code == 0)
        return failure.text;
    return lang::fill(lang::tr("%1 (error %2)"), {failure.text, std::to_string(failure.code)});
}

bool bitRateAccepted(unsigned readBack, unsigned asked)
{
    constexpr unsigned long long kTolerancePerMille = 10;
    // Working in unsigned long long keeps diff * 1000 from wrapping. Asking 115200 and reading
    // back 115000 gives a diff of 200: 200000 ≤ 1152000, accepted. Asking 9600 and reading back
    // 38400 gives 28800000 > 96000, refused.
    const unsigned long long diff = readBack > asked ? readBack - asked : asked - readBack;
    return diff * 1000 <= asked * kTolerancePerMille;
}

std::string describe(const LineReadBack& line)
{
    using lang::fill;
    using lang::tr;
    std::string text = fill(tr("%1 bit/s"), {std::to_string(line.bitRate)});
    // The input rate is shown only when the system reports one of its own that differs.
    if (line.inputBitRate != 0 && line.inputBitRate != line.bitRate)
        text += fill(tr(" (in %1 bit/s)"), {std::to_string(line.inputBitRate)});
    // The singular wording is used only for "1"; "1.5" and "2" take the plural.
    text += fill(std::string_view(line.stopBits) == "1" ? tr(", %1 data bits, parity %2, 1 stop bit")
                                                        : tr(", %1 data bits, parity %2, %3 stop bits"),
                 {std::to_string(line.dataBits), std::string(1, line.parity), line.stopBits});
    // Both flow kinds can be reported together, and "no flow control" is added only when neither
    // is set.
    if (!line.hardwareFlow && !line.softwareFlow)
        text += tr(", no flow control");
    if (line.hardwareFlow)
        text += tr(", hardware flow control");
    if (line.softwareFlow)
        text += ", XON/XOFF";
    // An empty optional reads as unknown, so a line that cannot tell its DTR or RTS still gets a
    // word for each.
    const auto level = [](const char* name, const std::optional<bool>& raised) {
        return fill(!raised ? tr(", %1 unknown") : *raised ? tr(", %1 on") : tr(", %1 off"), {name});
    };
    return text + level("DTR", line.dtr) + level("RTS", line.rts);
}

}  // namespace korv
