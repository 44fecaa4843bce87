#pragma once

#include <cstdint>

namespace korv {

// The identification's ports by name; each name's value is the number the
// port has (identification input 0 is IdentificationInput::OpenResult).
enum class IdentificationInput : int {
    OpenResult = 0,    // the open result: the port's number, or 0
    PortChosen = 1,    // the chosen port, passed on as the open request
    ReceivedText = 2,  // one received text, while not identified
};
constexpr int portCount(IdentificationInput)
{
    return static_cast<int>(IdentificationInput::ReceivedText) + 1;
}

enum class IdentificationEvent : int {
    SendRequest = 0,  // the identity request, to be written to the port
    StatusText = 1,   // the device line or the no-device message
    OpenPort = 2,     // the port is to be opened
    Rejected = 3,     // an opening failed or a received text was rejected
    Identified = 4,   // a reply was accepted; carries its first word
};
constexpr int portCount(IdentificationEvent)
{
    return static_cast<int>(IdentificationEvent::Identified) + 1;
}

enum class IdentificationValueOutput : int {
    IdentifiedFlag = 0,  // kNotIdentified, then kIdentified once a reply has been accepted
};
constexpr int portCount(IdentificationValueOutput)
{
    return static_cast<int>(IdentificationValueOutput::IdentifiedFlag) + 1;
}

// The identified flag's values. The routing of received text takes the flag
// as its route number: a text goes to the identification until a reply has
// been accepted, and to the transfer after.
inline constexpr std::int32_t kNotIdentified = 0;
inline constexpr std::int32_t kIdentified = 1;

}  // namespace korv
