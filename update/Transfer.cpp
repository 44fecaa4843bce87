/*
 * Drives the block transfer. start sends the first block and starts the reply timer. Each received
 * text is judged against the check value: an acknowledgement advances the block counter and sends
 * the next block, the finished reply sends the start command and stops the timer, and a rejection
 * fires Failed. Ticks count silence, every received text resets it, and Failed fires when the
 * count reaches the silent-tick limit. All three operations take the turn through OwnerSafeLock,
 * so they run one at a time.
 */
#include "update/Transfer.h"

#include "dispatch/OwnerSafeLock.h"
#include "update/Protocol.h"

namespace korv {

TClassMultiElementEx_24E8DC0::TClassMultiElementEx_24E8DC0(RequestQueue& requests, ImageStore image,
                                                           const ReplyTimerFactory& makeTimer)
    : requests_(requests),
      image_(std::move(image)),
      timer_(makeTimer ? makeTimer(protocol::kReplyTick, [this] { tick(); }) : nullptr)
{
}

TClassMultiElementEx_24E8DC0::~TClassMultiElementEx_24E8DC0()
{
    release();
}

void TClassMultiElementEx_24E8DC0::release()
{
    if (!timer_)
        return;
    {
        // Taking the turn waits out a tick that is inside it, serving its
        // window requests meanwhile; any later tick finds ticking_ cleared.
        OwnerSafeLock turn(requests_, turn_);
        stopTimer();
    }
    // Reset after the turn is released: destroying the timer waits for its thread, and a tick
    // blocked on the turn could otherwise never finish.
    timer_.reset();
}

void TClassMultiElementEx_24E8DC0::onInput(TransferInput k, const TData& value)
{
    OwnerSafeLock turn(requests_, turn_);
    switch (k) {
    case TransferInput::ReceivedText:
        received(value);
        break;
    case TransferInput::Start:
        start();
        break;
    }
}

void TClassMultiElementEx_24E8DC0::tick()
{
    // Read before waiting for the turn, so a stop made while this tick waited shows up as a
    // changed count.
    const unsigned stopsBefore = stops_.load();
    OwnerSafeLock turn(requests_, turn_);
    if (!ticking_ || stops_.load() != stopsBefore)
        return;
    // With silence continuing, Failed fires at 3, the count runs on to 100 and wraps to 0, and
    // Failed fires again 101 ticks later.
    silence_ = silence_ == kSilenceMax ? 0 : silence_ + 1;
    if (silence_ == protocol::kSilentTicks)
        eventOut(TransferEvent::Failed).fire(TData(std::int32_t{protocol::kSilentTicks}));
}

void TClassMultiElementEx_24E8DC0::start()
{
    sendBlock();
    ticking_ = true;
    if (timer_)
        timer_->start();
}

void TClassMultiElementEx_24E8DC0::stopTimer()
{
    ticking_ = false;
    ++stops_;
    if (timer_)
        timer_->stop();
}

void TClassMultiElementEx_24E8DC0::received(const TData& value)
{
    switch (check_.judge(value.toText(), hex_)) {
    case Verdict::Finished:
        eventOut(TransferEvent::Send).fire(TData(std::string(protocol::kStartCommand)));
        eventOut(TransferEvent::Finished).fire(TData(hex_));
        stopTimer();
        break;
    case Verdict::Acknowledgement:
        // The counter wraps from 507 back to 0, and it is reported after counting, so the first
        // acknowledgement reports 1.
        blockCounter_ = blockCounter_ == protocol::kBlocks - 1 ? 0 : blockCounter_ + 1;
        eventOut(TransferEvent::Progress).fire(TData(std::int32_t{blockCounter_}));
        sendBlock();
        break;
    case Verdict::Rejected:
        eventOut(TransferEvent::Failed).fire(TData(hex_));
        break;
    }
    // Judged fires after every verdict's own events, and any received text, even a rejected one,
    // resets the silence count.
    eventOut(TransferEvent::Judged).fire(value);
    silence_ = 0;
}

void TClassMultiElementEx_24E8DC0::sendBlock()
{
    // Each byte is sent on its own and folded into the check value straight away, so after the
    // block the field holds the value the device should answer with.
    for (int i = 0; i < protocol::kBlockBytes; ++i) {
        const std::uint8_t b = image_.readNext();
        eventOut(TransferEvent::Send).fire(TData(std::string(1, static_cast<char>(b))));
        check_.update(b, dataIn(TransferDataInput::CheckValueField), eventOut(TransferEvent::CheckValueText));
    }
}

}  // namespace korv
