#pragma once

namespace korv {

// The transfer's ports by name; each name's value is the number the port has
// (transfer event 3 is TransferEvent::Failed).
enum class TransferInput : int {
    ReceivedText = 0,  // one received text, once identified
    Start = 1,         // the write button: sends the first block
};
constexpr int portCount(TransferInput)
{
    return static_cast<int>(TransferInput::Start) + 1;
}

enum class TransferEvent : int {
    Progress = 0,        // an acknowledgement was accepted: the new block count
    Send = 1,            // a text to be written to the port: an image byte or the start command
    Finished = 2,        // the finished reply was accepted: its hex rendering
    Failed = 3,          // a rejected reply's hex rendering, or the count of silent ticks
    CheckValueText = 4,  // the new check value, for the check-value field
    Judged = 5,          // a received text, after it has been judged and acted on
};
constexpr int portCount(TransferEvent)
{
    return static_cast<int>(TransferEvent::Judged) + 1;
}

enum class TransferDataInput : int {
    CheckValueField = 0,  // the check-value field's text, read twice per byte sent
};
constexpr int portCount(TransferDataInput)
{
    return static_cast<int>(TransferDataInput::CheckValueField) + 1;
}

}  // namespace korv
