#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "dispatch/RequestQueue.h"
#include "image/ImageStore.h"
#include "link/Elements.h"
#include "update/CheckValue.h"
#include "update/ReplyTimer.h"
#include "update/TransferPorts.h"

namespace korv {

// Firmware transfer: sends the image in blocks, each answered by the
// device's running check value, and ends with the start command on the
// finished reply; the timeout fires when the silence count reaches exactly
// the protocol's silent ticks. Its ports are named in TransferPorts.h.
// Its three operations (start, a received text, a tick) never overlap.
class TClassMultiElementEx_24E8DC0 : public TypedSubScheme<TransferInput, TransferEvent, TransferDataInput, NoPort> {
public:
    // The silence count runs 0 to this and then wraps to 0.
    static constexpr int kSilenceMax = 100;

    TClassMultiElementEx_24E8DC0(RequestQueue& requests, ImageStore image, const ReplyTimerFactory& makeTimer);
    ~TClassMultiElementEx_24E8DC0() override;

    void onInput(TransferInput k, const TData& value) override;
    // One tick of the reply timer.
    void tick();
    // Stops the reply timer and waits for its thread, so that no tick runs
    // any more; the owner calls it before releasing what the ticks reach.
    void release();

private:
    void start();
    void stopTimer();
    void received(const TData& value);
    void sendBlock();

    RequestQueue& requests_;
    // The turn that start, a received text and a tick take in turns.
    std::mutex turn_;
    ImageStore image_;
    CheckValue check_;
    int blockCounter_ = 0;
    int silence_ = 0;
    // Whether ticks count: cleared when the timer is stopped, so a tick that
    // was already waiting for the turn then is dropped.
    bool ticking_ = false;
    // Counts the stops, so that a tick that was waiting for the turn across a
    // stop and a new start is dropped too instead of counting in the new run.
    std::atomic<unsigned> stops_{0};
    std::string hex_;
    std::unique_ptr<ReplyTimer> timer_;  // last: its ticks use everything above
};

using Transfer = TClassMultiElementEx_24E8DC0;

}  // namespace korv
