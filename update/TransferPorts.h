#pragma once

namespace korv {

// The transfer's ports by name; each name stands for the number the port
// has (transfer event 3 is TransferEvent::Failed).
struct TransferInput {
    enum : int {
        ReceivedText = 0, // one received text, once identified
        Start = 1,        // the write button: sends the first block
    };
    static constexpr int kCount = 2;
};

struct TransferEvent {
    enum : int {
        Progress = 0,       // an acknowledgement was accepted: the new block count
        Send = 1,           // a text to be written to the port: an image byte or the start command
        Finished = 2,       // the finished reply was accepted: its hex rendering
        Failed = 3,         // a rejected reply's hex rendering, or the count of silent ticks
        CheckValueText = 4, // the new check value, for the check-value field
        Judged = 5,         // a received text, after it has been judged and acted on
    };
    static constexpr int kCount = 6;
};

struct TransferDataInput {
    enum : int {
        CheckValueField = 0, // the check-value field's text, read twice per byte sent
    };
    static constexpr int kCount = 1;
};

} // namespace korv
