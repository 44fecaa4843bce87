#include "update/UpdateCore.h"

#include "update/Protocol.h"

namespace korv {

UpdateCore::UpdateCore(RequestQueue& requests, Parts parts)
    : transfer(requests, std::move(parts.image), parts.makeTimer),
      // The transfer writes each image byte on its own; gathered, a block
      // leaves in one piece instead of in a system call a byte.
      serial(std::move(parts.lookup), LineSettings{protocol::kBitRate}, SerialPortChannel::ReaderWrites::Gathered,
             std::move(parts.openDevice))
{
}

void UpdateCore::wire(ValueCell& portNameCell)
{
    // send merge
    connect(identification.event(IdentificationEvent::SendRequest), sendMerge.in(0));
    connect(sendMerge.out(0), serial.writeOp());
    // identification
    connect(identification.event(IdentificationEvent::OpenPort), serial.openOp());
    // routing switch
    connect(routingSwitch.route(), identification.valueOutput(IdentificationValueOutput::IdentifiedFlag));
    connect(routingSwitch.out(kNotIdentified), identification.input(IdentificationInput::ReceivedText));
    connect(routingSwitch.out(kIdentified), transfer.input(TransferInput::ReceivedText));
    // serial port channel
    connect(serial.openResult, identification.input(IdentificationInput::OpenResult));
    connect(serial.receivedText, routingSwitch.in());
    connect(serial.portName, portNameCell.read());
}

void UpdateCore::release()
{
    serial.release();
    transfer.release();
}

}  // namespace korv
