#include "app/UpdateController.h"

#include <optional>

#include "app/DeveloperNote.h"
#include "dispatch/WakesHeld.h"
#include "host/Host.h"
#include "update/Protocol.h"

namespace korv {
namespace {

// The window has no options: a trace of the wire, for a failure in the
// field, is asked for by naming its file in this variable.
constexpr const char* kTraceVariable = "KORVANTEMIS_TRACE";

std::shared_ptr<WireTrace> traceFromEnvironment()
{
    const std::optional<std::string> path = host::environmentVariable(kTraceVariable);
    if (!path || path->empty())
        return nullptr;
    // A file that cannot be opened leaves the program untraced, and the
    // update works all the same; the window has no place to say so, so
    // whoever asked for the trace is told where developers look.
    std::string error;
    std::shared_ptr<WireTrace> trace = WireTrace::open(*path, "korvantemis-bootloader", error);
    if (!trace)
        noteForDeveloper(std::string("korvantemis-bootloader: ") + kTraceVariable
                         + " not followed, no trace: " + error);
    return trace;
}

}  // namespace

TClassSimpleForm_2477650::TClassSimpleForm_2477650(Parts parts)
    : window_(makeMainWindow()),
      writeButton_(window_->writeButton()),
      statusField_(window_->statusField()),
      portList_(window_->portList()),
      core_(window_->requests(), {std::move(parts.image), parts.makeTimer, parts.ports.lookup()}),
      discovery_(std::move(parts.ports)),
      progressBar_(window_->progressBar()),
      versionLabel_(window_->versionLabel()),
      checkValueField_(window_->checkValueField()),
      receivedCheckLabel_(window_->receivedCheckLabel()),
      checkValueLabel_(window_->checkValueLabel()),
      okButton_(window_->okButton()),
      successMessage_(window_->successMessage()),
      errorMessage_(window_->errorMessage()),
      errorIcon_(window_->errorIcon()),
      connectionHint_(window_->connectionHint())
{
    core_.serial.traceTo(traceFromEnvironment());
    // A reader that waits for the window hands on its gathered writes
    // first: the start command has left before the success display shows.
    window_->requests().setBeforeRequesterWaits([this] { core_.serial.flushReaderWrites(); });
    // A transfer's bar moves and check-value refreshes are taken at the
    // window thread's own pace; when one of them starts a stream (after a
    // device's long pause) and must wake the window thread, the wake waits
    // until the reader's answer has left: earlier, the window thread would
    // take the processor the device's side needs to read the answer.
    core_.serial.setAroundHandling([this](const SerialPortChannel::Handling& handle) {
        WakesHeld held(window_->requests());
        handle();
    });
    wire();
    // Right after the close event, for good: late events from the reader and
    // timer threads reach nothing, and requesters waiting on the window are let go.
    window_->afterClose = [this] {
        delivery::switchOffForGood();
        window_->requests().shutDown();
    };
}

TClassSimpleForm_2477650::~TClassSimpleForm_2477650()
{
    delivery::switchOffForGood();
    window_->requests().shutDown();
    // The reader and timer threads may still be inside a received text or a
    // tick, holding on to elements; they end before any element is released.
    core_.release();
}

// One connection a line, by element; a fan-out's outputs in firing order.
void TClassSimpleForm_2477650::wire()
{
    // 1 main window
    connect(window_->startUp, discovery_.runOp());
    connect(window_->closed, closeMerge_.in(0));
    // 2 write button
    connect(writeButton_.click, writeFanOut_.in(0));
    // 4 port list
    connect(portList_.entryChosen, selectionFanOut_.in(0));
    // 5 to 9 among themselves, as the flasher has them too: the identity
    // request into the send merge and on to the port, the open asked for,
    // the received text routed by the identified flag, the port's name
    // from the port-name cell
    core_.wire(portNameCell_);
    // 5 send merge: the transfer's bytes
    connect(core_.transfer.event(TransferEvent::Send), core_.sendMerge.in(1));
    // 6 identification
    connect(core_.identification.event(IdentificationEvent::StatusText), statusField_.setText());
    connect(core_.identification.event(IdentificationEvent::Identified), identifiedFanOut_.in(0));
    // 7 transfer
    connect(core_.transfer.event(TransferEvent::Progress), progressBar_.setPosition());
    connect(core_.transfer.event(TransferEvent::Finished), successFanOut_.in(0));
    connect(core_.transfer.event(TransferEvent::Failed), failureFanOut_.in(0));
    connect(core_.transfer.event(TransferEvent::CheckValueText), checkValueField_.setText());
    connect(core_.transfer.dataInput(TransferDataInput::CheckValueField), checkValueField_.getText());
    // 9 port discovery
    connect(discovery_.portFound, portList_.addEntry());
    // 10 write fan-out
    connect(writeFanOut_.out(0), core_.transfer.input(TransferInput::Start));
    connect(writeFanOut_.out(1), writeEnableMerge_.in(1));
    connect(writeFanOut_.out(2), windowEnableMerge_.in(0));
    // 12 identified fan-out
    connect(identifiedFanOut_.out(0), lockSource_.in());
    connect(identifiedFanOut_.out(1), writeEnableMerge_.in(0));
    // 13 lock source
    connect(lockSource_.out(), portList_.setEnabled());
    // 14 close merge: main window close event, selection fan-out output 0
    connect(closeMerge_.out(0), core_.serial.closeOp());
    // 19 write-enable merge
    connect(writeEnableMerge_.out(0), writeButton_.setEnabled());
    // 21 selection fan-out
    connect(selectionFanOut_.out(0), closeMerge_.in(1));
    connect(selectionFanOut_.out(1), portNameCell_.store());
    connect(selectionFanOut_.out(2), core_.identification.input(IdentificationInput::PortChosen));
    // 22 end fan-out: success fan-out output 0, failure fan-out output 0
    connect(endFanOut_.out(0), hideSource_.in());
    connect(endFanOut_.out(1), restoreSource_.in());
    // 23 hide source, 24 restore source
    connect(hideSource_.out(), hideFanOut_.in(0));
    connect(restoreSource_.out(), restoreFanOut_.in(0));
    // 25 hide fan-out
    connect(hideFanOut_.out(0), portList_.setVisible());
    connect(hideFanOut_.out(1), statusField_.setVisible());
    connect(hideFanOut_.out(2), progressBar_.setVisible());
    connect(hideFanOut_.out(3), writeButton_.setVisible());
    connect(hideFanOut_.out(4), versionLabel_.setVisible());
    // 26 window-enable merge: write fan-out output 2, restore fan-out output 0
    connect(windowEnableMerge_.out(0), window_->setEnabledOp());
    // 27 restore fan-out
    connect(restoreFanOut_.out(0), windowEnableMerge_.in(1));
    connect(restoreFanOut_.out(1), okButton_.setVisible());
    // 28 OK button
    connect(okButton_.click, window_->closeOp());
    // 31 success fan-out
    connect(successFanOut_.out(0), endFanOut_.in(0));
    connect(successFanOut_.out(1), latchSource_.in());
    connect(successFanOut_.out(2), successSource_.in());
    // 32 success source
    connect(successSource_.out(), successMessage_.setVisible());
    // 33 failure source
    connect(failureSource_.data(), successLatch_.read());
    connect(failureSource_.out(), failureDisplayFanOut_.in(0));
    // 34 failure fan-out
    connect(failureFanOut_.out(0), endFanOut_.in(1));
    connect(failureFanOut_.out(1), failureSource_.in());
    // 35 failure-display fan-out
    connect(failureDisplayFanOut_.out(0), connectionHint_.setVisible());
    connect(failureDisplayFanOut_.out(1), errorMessage_.setVisible());
    connect(failureDisplayFanOut_.out(2), errorIcon_.setVisible());
    // 39 latch source
    connect(latchSource_.out(), successLatch_.store());
}

void TClassSimpleForm_2477650::startUp()
{
    delivery::switchOn();
    window_->reportStartUp();
    window_->show();
}

}  // namespace korv
