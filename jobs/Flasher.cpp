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
    // The port is opened by the device path the job resolved it to.
    : core_(
        requests_,
        {std::move(parts.image), std::move(parts.makeTimer), PortLookup::byDevicePath(), std::move(parts.openDevice)})
{
    checkValueField_.put(TData(valueText(crc16::kStart)));
    if (parts.trace)
        core_.serial.traceTo(std::move(parts.trace), std::move(parts.traceLabel));
    core_.serial.setWhenReceived([this](const std::string& text) { received(text); });
    core_.serial.setWhenGone([this](const SerialFailure& cause) { portWentAway(cause); });
    wire();
    delivery::switchOn();
}

// Delivery stays on: other flashers in the program may still be running.
// Every thread that reaches this one's elements is ended before they go.
Flasher::~Flasher()
{
    requests_.shutDown();
    // Reader and timer threads end before any element they reach is released.
    core_.release();
}

// One connection a line, the shared ones as the window program has them.
void Flasher::wire()
{
    core_.wire(portNameCell_);
    // identification
    connect(core_.identification.event(IdentificationEvent::Identified), [this](TData) { identified(); });
    // transfer
    // Counted here: the event's own block number starts again at 0 after the last block.
    connect(core_.transfer.event(TransferEvent::Progress), [this](TData) { ++blocks_; });
    connect(core_.transfer.event(TransferEvent::Send), [this, send = core_.sendMerge.in(1)](TData bytes) {
        if (!holdsBackStart(bytes))
            send(std::move(bytes));
    });
    connect(core_.transfer.event(TransferEvent::Finished), [this](TData) {
        finished_ = true;
        requests_.wake();
    });
    connect(core_.transfer.event(TransferEvent::Failed), [this](TData value) { transferFailed(value); });
    connect(core_.transfer.event(TransferEvent::CheckValueText), checkValueField_.store());
    connect(core_.transfer.dataInput(TransferDataInput::CheckValueField), checkValueField_.read());
}

Outcome Flasher::identify(const std::string& devicePath, std::chrono::milliseconds timeout)
{
    // The path reaches the channel through the port-name cell alone; the
    // choice only sets the identification going.
    portNameCell_.put(TData(devicePath));
    core_.identification.input(IdentificationInput::PortChosen)(TData());
    if (core_.serial.lastOpenFailure())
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
        core_.transfer.input(TransferInput::Start)(TData(std::int32_t{1}));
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
        if (const SerialFailure unsent = core_.serial.drain(); unsent.failed()) {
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
    core_.serial.close();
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

void Flasher::received(const std::string& text)
{
    if (identified_)
        return;
    std::lock_guard lock(mutex_);
    lastReceived_ = text;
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
    return core_.serial.lastOpenFailure();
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
