/*
 * Provides an in-memory SerialDevice whose outcomes the test sets, and whose effects it inspects,
 * through a shared StandInLine. Each device method locks the line's mutex. The blocking wait
 * sleeps on the line's condition variable, which handIn(), goAway() and cancel() all notify.
 * opener() records each path asked for and makes a new device on the same line.
 */
#include "support/StandInDevice.h"

#include <memory>
#include <utility>

namespace korv::test {
namespace {

class StandInDevice final : public SerialDevice {
public:
    explicit StandInDevice(StandInLine& line) : line_(line)
    {
        std::lock_guard lock(line_.mutex);
        ++line_.alive;
    }
    ~StandInDevice() override
    {
        std::lock_guard lock(line_.mutex);
        --line_.alive;
    }
    StandInDevice(const StandInDevice&) = delete;
    StandInDevice& operator=(const StandInDevice&) = delete;

    SerialFailure configure(const LineSettings& settings) override
    {
        std::lock_guard lock(line_.mutex);
        // The rate asked for is recorded even when configure then fails.
        line_.configured = settings.bitRate;
        if (line_.configureGives.failed())
            return line_.configureGives;
        LineReadBack back;
        // The read-back is stored before the acceptance check, so lineReadBack() reports it even
        // when the settings are refused.
        back.bitRate = line_.readBackRate != 0 ? line_.readBackRate : settings.bitRate;
        back.inputBitRate = back.bitRate;
        back.dataBits = 8;
        readBack_ = back;
        if (!bitRateAccepted(back.bitRate, settings.bitRate))
            return {SerialError::SettingsRefused, 0, "the line reads back as " + describe(back)};
        return {};
    }
    std::optional<LineReadBack> lineReadBack() const override
    {
        std::lock_guard lock(line_.mutex);
        return readBack_;
    }
    SerialFailure discardQueues() override { return discard(); }
    SerialFailure discardInput() override { return discard(); }

    Wake waitForInput() override
    {
        std::unique_lock lock(line_.mutex);
        // The count goes up, and waiters are notified, before blocking, so a test can see the
        // reader has actually entered the wait.
        ++line_.waiting;
        line_.changed.notify_all();
        // cancelled is never cleared, so once cancel() is called, every later wait returns Stopped
        // at once.
        line_.changed.wait(lock, [&] { return line_.cancelled || !line_.incoming.empty() || line_.goneAtRead; });
        --line_.waiting;
        // A gone device wakes with Input, so the reader's next readWaiting() reports the loss as
        // nullopt.
        return line_.cancelled ? Wake::Stopped : Wake::Input;
    }
    std::optional<std::string> readWaiting() override
    {
        std::lock_guard lock(line_.mutex);
        // Bytes that came before the loss are still delivered; nullopt only comes once nothing is
        // left.
        if (line_.incoming.empty() && line_.goneAtRead)
            return std::nullopt;
        return std::exchange(line_.incoming, {});
    }
    SerialFailure whyGone() const override
    {
        std::lock_guard lock(line_.mutex);
        return line_.goneAtRead.value_or(SerialFailure(SerialError::Gone));
    }

    SerialFailure write(std::string_view bytes, std::chrono::milliseconds) override
    {
        std::lock_guard lock(line_.mutex);
        if (line_.writeGives.failed())
            return line_.writeGives;
        // farSide runs with the mutex held, so replies go through handIn() rather than arrive(),
        // which would lock the same non-recursive mutex again.
        FarAnswer answer = line_.farSide ? line_.farSide(bytes) : FarAnswer{};
        if (answer.gives.failed())
            return answer.gives;
        // Reached only when neither writeGives nor the far side fails the write.
        line_.written += bytes;
        for (const std::string& reply : answer.replies)
            line_.handIn(reply);
        return {};
    }
    SerialFailure drain(std::chrono::milliseconds) override
    {
        std::lock_guard lock(line_.mutex);
        return line_.drainGives;
    }
    void cancel() override
    {
        std::lock_guard lock(line_.mutex);
        line_.cancelled = true;
        line_.changed.notify_all();
    }

private:
    SerialFailure discard()
    {
        std::lock_guard lock(line_.mutex);
        return line_.discardGives;
    }

    StandInLine& line_;
    std::optional<LineReadBack> readBack_;
};

}  // namespace

void StandInLine::arrive(std::string_view bytes)
{
    std::lock_guard lock(mutex);
    handIn(bytes);
}

void StandInLine::handIn(std::string_view bytes)
{
    // Once gone, later pieces are dropped.
    if (goneAtRead)
        return;
    incoming += bytes;
    // Every piece counts, empty ones included; with 2, the second piece sets goneAtRead to
    // goneCause.
    if (piecesBeforeGone && --*piecesBeforeGone == 0)
        goneAtRead = goneCause;
    changed.notify_all();
}

void StandInLine::goAway(SerialFailure cause)
{
    std::lock_guard lock(mutex);
    goneAtRead = std::move(cause);
    changed.notify_all();
}

SerialDeviceOpener StandInLine::opener()
{
    // The opener holds this, so the line must outlive the opener and every device it makes.
    return [this](const std::string& path) {
        {
            std::lock_guard lock(mutex);
            opened.push_back(path);
        }
        return OpenedDevice{std::make_unique<StandInDevice>(*this), SerialError::None};
    };
}

}  // namespace korv::test
