#pragma once

namespace korv {

// The identification's ports by name; each name stands for the number the
// port has (identification input 0 is IdentificationInput::OpenResult).
struct IdentificationInput {
    enum : int {
        OpenResult = 0,   // the open result: the port's number, or 0
        PortChosen = 1,   // the chosen port, passed on as the open request
        ReceivedText = 2, // one received text, while not identified
    };
    static constexpr int kCount = 3;
};

struct IdentificationEvent {
    enum : int {
        SendRequest = 0, // the identity request, to be written to the port
        StatusText = 1,  // the device line or the no-device message
        OpenPort = 2,    // the port is to be opened
        Rejected = 3,    // an opening failed or a received text was rejected
        Identified = 4,  // a reply was accepted; carries its first word
    };
    static constexpr int kCount = 5;
};

struct IdentificationValueOutput {
    enum : int {
        IdentifiedFlag = 0, // 0, then 1 once a reply has been accepted
    };
    static constexpr int kCount = 1;
};

} // namespace korv
