#include "serial/PortWatcher.h"

#include <algorithm>
#include <atomic>
#include <windows.h>

namespace korv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a watcher without notifications wakes.
constexpr auto kPollPeriod = 2s;
// A burst of changes to the port table (a device's arrival writes more than
// one value) ends in one wake: changes closer than this are gathered, for at
// most kLongestBurst.
constexpr auto kQuiet = 20ms;
constexpr auto kLongestBurst = 200ms;
// Without a stop event, stop() is seen within a wait this short.
constexpr DWORD kStopCheckMs = 250;

DWORD millisecondsUntil(Clock::time_point until)
{
    if (until == Clock::time_point::max())
        return INFINITE;
    const auto now = Clock::now();
    if (until <= now)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<DWORD>(std::min<long long>(left, 0x7fffffff));
}

} // namespace

struct PortWatcher::State {
    HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE changeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HKEY key = nullptr;
    std::atomic<bool> stopped{false};
    std::atomic<bool> notifying{false};
    Clock::time_point nextPoll;

    ~State()
    {
        closeKey();
        if (changeEvent != nullptr)
            CloseHandle(changeEvent);
        if (stopEvent != nullptr)
            CloseHandle(stopEvent);
    }

    void closeKey()
    {
        if (key != nullptr)
            RegCloseKey(key);
        key = nullptr;
    }

    // Asks for the next change of the port table's values. The request is
    // not tied to this thread where the system allows, so the thread that
    // made it may end; older systems refuse that flag.
    bool arm()
    {
        ResetEvent(changeEvent);
        constexpr DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
        if (RegNotifyChangeKeyValue(key, FALSE, filter | REG_NOTIFY_THREAD_AGNOSTIC, changeEvent, TRUE)
            == ERROR_SUCCESS)
            return true;
        return RegNotifyChangeKeyValue(key, FALSE, filter, changeEvent, TRUE) == ERROR_SUCCESS;
    }

    // Opens the port table and asks for its changes; false, with the key
    // closed, when either fails (no serial port has made the key yet, or no
    // notifications).
    bool watch()
    {
        closeKey();
        if (changeEvent == nullptr
            || RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_NOTIFY | KEY_QUERY_VALUE,
                             &key)
                != ERROR_SUCCESS) {
            key = nullptr;
            return false;
        }
        if (!arm()) {
            closeKey();
            return false;
        }
        return true;
    }

    void pollFromNow()
    {
        closeKey();
        notifying = false;
        nextPoll = Clock::now() + kPollPeriod;
    }

    enum class Ready { Stop, Change, Nothing };
    Ready waitReady(DWORD timeoutMs)
    {
        HANDLE handles[2];
        DWORD count = 0;
        if (stopEvent != nullptr)
            handles[count++] = stopEvent;
        else
            timeoutMs = std::min(timeoutMs, kStopCheckMs);
        const DWORD change = count;
        if (notifying)
            handles[count++] = changeEvent;
        DWORD result = WAIT_TIMEOUT;
        if (count > 0)
            result = WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
        if (count == 0 || result == WAIT_FAILED)
            Sleep(std::min(timeoutMs, kStopCheckMs));
        if (stopped)
            return Ready::Stop;
        if (notifying && result == WAIT_OBJECT_0 + change) {
            // The request is used up: the next one is made before the caller
            // rereads the table, so no later change goes unseen.
            if (!arm())
                pollFromNow();
            return Ready::Change;
        }
        return Ready::Nothing;
    }
};

PortWatcher::PortWatcher() : state_(std::make_unique<State>())
{
    if (state_->watch())
        state_->notifying = true;
    else
        state_->pollFromNow();
}

PortWatcher::~PortWatcher() = default;

PortWatcher::Wake PortWatcher::waitForChange(Clock::time_point deadline)
{
    State& s = *state_;
    for (;;) {
        if (s.stopped)
            return Wake::Stopped;
        if (!s.notifying && Clock::now() >= s.nextPoll) {
            if (s.watch())
                s.notifying = true;
            else
                s.pollFromNow();
            return Wake::Changed;
        }
        const Clock::time_point wakeAt = s.notifying ? deadline : std::min(deadline, s.nextPoll);
        const State::Ready ready = s.waitReady(millisecondsUntil(wakeAt));
        if (ready == State::Ready::Stop)
            return Wake::Stopped;
        if (ready == State::Ready::Change) {
            // Gathering never keeps the caller past its deadline.
            const auto burstEnd = std::min(Clock::now() + kLongestBurst, deadline);
            while (s.notifying && Clock::now() < burstEnd) {
                const State::Ready more = s.waitReady(millisecondsUntil(std::min(burstEnd, Clock::now() + kQuiet)));
                if (more == State::Ready::Stop)
                    return Wake::Stopped;
                if (more == State::Ready::Nothing)
                    break;
            }
            return Wake::Changed;
        }
        if (Clock::now() >= deadline)
            return Wake::TimedOut;
    }
}

void PortWatcher::stop()
{
    state_->stopped = true;
    if (state_->stopEvent != nullptr)
        SetEvent(state_->stopEvent);
}

bool PortWatcher::notifies() const
{
    return state_->notifying;
}

} // namespace korv
