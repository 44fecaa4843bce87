/*
 * Plays the device on the master side of a pseudo-terminal. take() feeds each received byte to the
 * DeviceModel on its own, logs the events the model reports and queues its replies with due times.
 * writeDue() later writes whatever has come due, in queue order. With pacing, Wire gives each
 * byte's arrival time and each reply piece's send time; without it, replies are timed from the
 * read and wait behind earlier writes. The Update record gathers the statistics of one update for
 * the report.
 */
#include "devsim/Emulator.h"

#include "devsim/Log.h"
#include "devsim/Report.h"
#include "update/Protocol.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace korv::devsim {

namespace {

// Between the writes of a reply that comes in pieces.
constexpr auto kPiecePause = std::chrono::milliseconds(20);

// Gives four uppercase hex digits, zero-padded: 0x3A becomes "003A". Four digits and the
// terminator fill the buffer exactly.
std::string hex4(std::uint16_t value)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));  // NOLINT(cert-err33-c): fits
    return text;
}

void saveImage(const std::string& path, const std::string& image)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(image.data(), static_cast<std::streamsize>(image.size()));
    if (!file.flush()) {
        log("cannot write the image to " + path);
        return;
    }
    log("image saved to " + path);
}

}  // namespace

// Keeps references to `config` and `pty`, so both must outlive the emulator. The Wire exists only
// with --pace.
Emulator::Emulator(const Options& config, const Pty& pty) : config_(config), pty_(pty), model_(config.device)
{
    if (config.pace) {
        wire_.emplace();
    }
}

void Emulator::take(std::string_view bytes, Clock::time_point readAt)
{
    std::vector<Clock::time_point> arrivals;
    if (wire_) {
        arrivals = wire_->receive(readAt, bytes.size());
    }
    std::size_t unexpected = 0;
    for (std::size_t i = 0; i < bytes.size() && !ending_; ++i) {
        const std::size_t imageBefore = model_.image().size();
        const Output out = model_.feed(bytes.substr(i, 1));
        // The image grew from a size that was a whole number of blocks, so this byte opens a new
        // block. The time since the last acknowledgement went out is one turnaround, measured to
        // the read time of the whole chunk.
        if (update_.acknowledgedAt && model_.image().size() > imageBefore && imageBefore % protocol::kBlockBytes == 0) {
            update_.turnaroundsUs.push_back(
                std::chrono::duration<double, std::micro>(readAt - *update_.acknowledgedAt).count());
            update_.acknowledgedAt.reset();
        }
        bool blockReply = false;
        bool finished = false;
        for (const Event& event : out.events) {
            if (event.kind == EventKind::Unexpected) {
                unexpected += event.bytes.size();
            } else {
                blockReply = blockReply || event.kind == EventKind::BlockReceived;
                finished = finished || event.kind == EventKind::Finished;
                handle(event, readAt);
            }
        }
        if (!update_.firstImageByte && !model_.image().empty()) {
            update_.firstImageByte = readAt;
        }
        if (!out.writes.empty()) {
            // A reply is timed from the byte it answers: the paced arrival of byte i, or else the
            // chunk's read time.
            Clock::time_point ready = wire_ ? arrivals[i] : readAt;
            if (blockReply) {
                ready += config_.blockDelay;
            }
            // The finished reply is not followed by another block, so it does not start a
            // turnaround.
            schedule(out.writes, ready, blockReply && !finished);
        }
        // Setting ending_ stops the loop, so bytes after the hang-up are not fed to the model.
        if (out.hangUp) {
            ending_ = true;
            hangUp_ = true;
        }
    }
    if (unexpected > 0) {
        log("ignored " + std::to_string(unexpected) + " unexpected byte(s)");
    }
}

void Emulator::writeDue(Clock::time_point now)
{
    while (!queue_.empty() && queue_.front().due <= now) {
        pty_.writeAll(queue_.front().bytes);
        if (queue_.front().endsAcknowledgement) {
            // The time is taken after the write returns, not from `now`, so the turnaround starts
            // once the acknowledgement has been handed to the terminal.
            update_.acknowledgedAt = Clock::now();
        }
        queue_.pop_front();
    }
}

std::optional<Emulator::Clock::time_point> Emulator::nextDue() const
{
    if (queue_.empty()) {
        return std::nullopt;
    }
    return queue_.front().due;
}

void Emulator::reportUnreported()
{
    // Only an Identified event clears `reported`. After a report, nothing more is reported until a
    // new identity request arrives.
    if (!update_.reported) {
        reportUpdate();
    }
}

void Emulator::handle(const Event& event, Clock::time_point readAt)
{
    switch (event.kind) {
    case EventKind::Identified:
        log("identity request answered: " + model_.identity());
        // Starts a fresh record: a new request drops the previous update's times and turnarounds.
        update_ = Update{};
        update_.identified = true;
        break;
    case EventKind::IdentityWithheld:
        log("identity request left unanswered");
        break;
    case EventKind::BlockReceived:
    case EventKind::Unexpected:
        break;
    case EventKind::WrongAck:
        log("block " + std::to_string(event.block) + " answered with the wrong value " + hex4(event.crc));
        break;
    case EventKind::WentSilent:
        log("block " + std::to_string(event.block) + " arrived; answering nothing from now on");
        break;
    case EventKind::WentSilentInside:
        log("half of block " + std::to_string(event.block) + " arrived; answering nothing from now on");
        break;
    case EventKind::HangUp:
        log("block " + std::to_string(event.block) + " arrived; hanging up");
        break;
    case EventKind::Finished:
        log(event.block == protocol::kBlocks - 1
                ? "all " + std::to_string(protocol::kBlocks) + " blocks received, CRC " + hex4(event.crc)
                : "block " + std::to_string(event.block) + " answered as the last, CRC " + hex4(event.crc));
        if (!config_.save.empty()) {
            saveImage(config_.save, model_.image());
        }
        break;
    case EventKind::Started:
        log(std::string(protocol::kStartCommand) + " received: update complete");
        if (update_.firstImageByte) {
            // Measures from the read of the first image byte to the read of the byte that
            // completes the start command.
            update_.seconds = std::chrono::duration<double>(readAt - *update_.firstImageByte).count();
        }
        reportUpdate();
        // Keeps an ending already set by an earlier hang-up.
        ending_ = ending_ || config_.once;
        break;
    }
}

void Emulator::reportUpdate()
{
    const UpdateReport report
        = describeUpdate(update_.identified, model_.image(), update_.seconds, update_.turnaroundsUs);
    log("update report: " + toText(report));
    if (!config_.report.empty() && !replaceFile(config_.report, toJson(report) + "\n")) {
        log("cannot write the report to " + config_.report);
    }
    // Set even when the report file could not be written; that failure is only logged.
    update_.reported = true;
}

void Emulator::schedule(const std::vector<std::string>& writes, Clock::time_point ready, bool acknowledgement)
{
    // Only the last piece of a block's reply marks the acknowledgement, so the turnaround starts
    // when the whole reply is out.
    const auto endsAcknowledgement = [&](std::size_t i) { return acknowledgement && i + 1 == writes.size(); };
    if (wire_) {
        const std::vector<Clock::time_point> due = wire_->transmit(ready, writes, kPiecePause);
        for (std::size_t i = 0; i < writes.size(); ++i) {
            queue_.push_back(Pending{due[i], writes[i], endsAcknowledgement(i)});
        }
        return;
    }
    // A write is never due before the last queued one. With the queue's last write due at 50 ms
    // and `ready` at 10 ms, two pieces go out at 50 and 70 ms.
    Clock::time_point due = queue_.empty() ? ready : std::max(ready, queue_.back().due);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i > 0) {
            due += kPiecePause;
        }
        queue_.push_back(Pending{due, writes[i], endsAcknowledgement(i)});
    }
}

}  // namespace korv::devsim
