#include "jobs/Flasher.h"

#include <algorithm>

#include "update/CheckValue.h"
#include "update/Protocol.h"

namespace korv::jobs {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes the kernel has handed on may still sit in a USB adapter's own
// buffer; the port stays open this long after a drain before it is closed.
constexpr std::chrono::milliseconds kCloseSettle{100};

}  // namespace

Flasher::Flasher(Parts parts)
    : transfer_(requests_, std::move(parts.image), parts.makeTimer),
      // Each block goes out in one piece: the per-byte writes of the
      // transfer would otherwise cost a system call each.
      serial_(PortLookup::byDevicePath(), LineSettings{protocol::kBitRate}, SerialPortChannel::ReaderWrites::Gathered,
              std::move(parts.openDevice))
{
    checkValueField_.put(TData(valueText(crc16::kStart)));
    if (parts.trace)
        serial_.traceTo(std::move(parts.trace), std::move(parts.traceLabel));
    serial_.setWhenGone([this](const SerialFailure& cause) { portWentAway(cause); });
    wire();
    delivery::switchOn();
}

// Delivery stays on: other flashers in the program may still be running.
// Every thread that reaches this one's elements is ended before they go.
Flasher::~Flasher()
{
    requests_.shutDown();
    // Reader and timer threads end before any element they reach is released.
    serial_.release();
    transfer_.release();
}

// One connection a line, as the window program wires the same elements.
void Flasher::wire()
{
    // identification
    connect(identification_.event(IdentificationEvent::SendRequest), sendMerge_.in(0));
    connect(identification_.event(IdentificationEvent::OpenPort), serial_.openOp());
    connect(identification_.event(IdentificationEvent::Identified), [this](TData) { identified(); });
    // transfer
    // Counted here: the event's own block number starts again at 0 after the last block.
    connect(transfer_.event(TransferEvent::Progress), [this](TData) { ++blocks_; });
    connect(transfer_.event(TransferEvent::Send), [this, send = sendMerge_.in(1)](TData bytes) {
        if (!holdsBackStart(bytes))
            send(std::move(bytes));
    });
    connect(transfer_.event(TransferEvent::Finished), [this](TData) {
        finished_ = true;
        requests_.wake();
    });
    connect(transfer_.event(TransferEvent::Failed), [this](TData value) { transferFailed(value); });
    connect(transfer_.event(TransferEvent::CheckValueText), checkValueField_.store());
    connect(transfer_.dataInput(TransferDataInput::CheckValueField), checkValueField_.read());
    // send merge
    connect(sendMerge_.out(0), serial_.writeOp());
    // routing switch
    connect(routingSwitch_.route(), identification_.valueOutput(IdentificationValueOutput::IdentifiedFlag));
    connect(routingSwitch_.out(kNotIdentified), identification_.input(IdentificationInput::ReceivedText));
    connect(routingSwitch_.out(kIdentified), transfer_.input(TransferInput::ReceivedText));
    // serial port channel
    connect(serial_.openResult, openTap_.in(0));
    connect(serial_.receivedText, receivedTap_.in(0));
    connect(serial_.portName, portNameCell_.read());
    // taps: the flasher looks first, then the value goes on
    connect(openTap_.out(0), [this](TData result) { openResult_ = result.toInt(); });
    connect(openTap_.out(1), identification_.input(IdentificationInput::OpenResult));
    connect(receivedTap_.out(0), [this](TData text) { received(text); });
    connect(receivedTap_.out(1), routingSwitch_.in());
}

Outcome Flasher::identify(const std::string& devicePath, std::chrono::milliseconds timeout)
{
    portNameCell_.put(TData(devicePath));
    identification_.input(IdentificationInput::PortChosen)(TData(devicePath));
    if (openResult_ == 0)
        return Outcome::OpenFailed;
    requests_.waitUntil([this] { return identified_ || interrupted_ || gone_; }, Clock::now() + timeout);
    if (identified_)
        return Outcome::Identified;
    return interrupted_ ? Outcome::Interrupted : Outcome::NotIdentified;
}

Outcome Flasher::write(const std::function<void(const Progress&)>& onProgress, std::chrono::milliseconds progressPeriod)
{
    // A stray text after the identity reply has already been judged, and
    // failed, by the transfer: writing now would start from a failure.
    if (!failed_ && !interrupted_) {
        startedAt_ = Clock::now();
        started_ = true;
        transfer_.input(TransferInput::Start)(TData(std::int32_t{1}));
        while (!requests_.waitUntil([this] { return ended(); }, Clock::now() + progressPeriod))
            onProgress(progress());
        endedAt_ = Clock::now();
    }
    if (finished_ && startHeldBack_) {
        close();
        return Outcome::FinishedEarly;
    }
    if (finished_) {
        // The start command is the last thing written: it must leave before the close
        // discards what is still queued. Whether it did is the difference between
        // a device that runs its new firmware and one that waits in its bootloader.
        if (const SerialFailure unsent = serial_.drain(); unsent.failed()) {
            {
                std::lock_guard lock(mutex_);
                startFailure_ = unsent;
            }
            close();
            return Outcome::StartUnconfirmed;
        }
        requests_.waitUntil([] { return false; }, Clock::now() + kCloseSettle);
        close();
        return Outcome::Updated;
    }
    close();
    return failed_ ? Outcome::TransferFailed : Outcome::Interrupted;
}

void Flasher::close()
{
    serial_.close();
}

void Flasher::interrupt()
{
    interrupted_ = true;
    requests_.wake();
}

bool Flasher::ended() const
{
    return finished_ || failed_ || interrupted_;
}

void Flasher::received(const TData& text)
{
    if (identified_)
        return;
    std::lock_guard lock(mutex_);
    lastReceived_ = text.toText();
}

void Flasher::identified()
{
    {
        std::lock_guard lock(mutex_);
        const ReplyWords words = replyWords(lastReceived_);
        identity_ = {lastReceived_, std::string(words.second), std::string(words.third)};
    }
    identified_ = true;
    requests_.wake();
}

void Flasher::transferFailed(const TData& value)
{
    // The first failure is the one that tells why; replies after it (the
    // rest of a split reply) only repeat it.
    if (finished_ || failed_)
        return;
    {
        std::lock_guard lock(mutex_);
        // The port went away first: its silence since only follows from that.
        if (failed_)
            return;
        failed_ = true;
        failure_.beforeStart = !started_;
        failure_.block = blocks_ + 1;
        if (value.kind() == TData::Kind::Integer) {
            failure_.silent = true;
        } else {
            failure_.replyHex = value.toText();
            failure_.expectedHex = checkValueField_.get().toText();
            if (failure_.block == protocol::kBlocks)
                failure_.expectedHex += hexRendering(protocol::kFinishedMark);
        }
    }
    requests_.wake();
}

// On the reader thread, which reads no more: the port is as good as closed,
// and waiting out the device's silence would only hide why.
void Flasher::portWentAway(const SerialFailure& cause)
{
    {
        std::lock_guard lock(mutex_);
        goneCause_ = cause;
        if (!finished_ && !failed_) {
            failed_ = true;
            failure_.portGone = true;
            failure_.goneCause = goneCause_;
            failure_.beforeStart = !started_;
            failure_.block = blocks_ + 1;
        }
        gone_ = true;
    }
    requests_.wake();
}

// The transfer takes any finished reply, also one before the last block, and
// then sends the start command at once. Here the device is not told to start
// an image that did not all reach it: it stays in its bootloader, ready for
// another attempt.
bool Flasher::holdsBackStart(const TData& bytes)
{
    // The finished reply acknowledges the block it answers: blocks_ does not count it yet.
    if (blocks_ + 1 >= protocol::kBlocks || bytes.kind() != TData::Kind::Text
        || bytes.toText() != protocol::kStartCommand)
        return false;
    startHeldBack_ = true;
    return true;
}

std::optional<SerialPortChannel::OpenFailure> Flasher::openFailure() const
{
    return serial_.lastOpenFailure();
}

std::optional<SerialFailure> Flasher::portGone() const
{
    std::lock_guard lock(mutex_);
    return gone_ ? std::optional<SerialFailure>(goneCause_) : std::nullopt;
}

Identity Flasher::identity() const
{
    std::lock_guard lock(mutex_);
    return identity_;
}

std::string Flasher::lastRejectedReply() const
{
    std::lock_guard lock(mutex_);
    return identified_ ? std::string() : lastReceived_;
}

Progress Flasher::progress() const
{
    Progress p;
    p.blocks = std::min(blocks_.load() + (finished_ ? 1 : 0), protocol::kBlocks);
    p.bytes = static_cast<std::size_t>(p.blocks) * protocol::kBlockBytes;
    if (started_) {
        const Clock::time_point until = endedAt_ == Clock::time_point{} ? Clock::now() : endedAt_;
        p.seconds = std::chrono::duration<double>(until - startedAt_).count();
    }
    return p;
}

TransferFailure Flasher::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

SerialFailure Flasher::startFailure() const
{
    std::lock_guard lock(mutex_);
    return startFailure_;
}

}  // namespace korv::jobs
