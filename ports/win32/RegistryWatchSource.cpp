#include "ports/WatchSource.h"

#include <algorithm>
#include <atomic>
#include <windows.h>

namespace korv {
namespace {

// Without a stop event, stop() is seen within a wait this short.
constexpr DWORD kStopCheckMs = 250;

// The SERIALCOMM key of the registry, Windows' port table.
class RegistrySource final : public WatchSource {
public:
    RegistrySource() = default;

    ~RegistrySource() override
    {
        unwatch();
        if (changeEvent_ != nullptr)
            CloseHandle(changeEvent_);
        if (stopEvent_ != nullptr)
            CloseHandle(stopEvent_);
    }

    RegistrySource(const RegistrySource&) = delete;
    RegistrySource& operator=(const RegistrySource&) = delete;

    // Opens the port table and asks for its changes; false, with the key
    // closed, when either fails (no serial port has made the key yet, or no
    // notifications).
    bool watch() override
    {
        unwatch();
        if (changeEvent_ == nullptr
            || RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_NOTIFY | KEY_QUERY_VALUE,
                             &key_)
                != ERROR_SUCCESS) {
            key_ = nullptr;
            return false;
        }
        if (!arm()) {
            unwatch();
            return false;
        }
        return true;
    }

    void unwatch() override
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
        key_ = nullptr;
    }

    Ready wait(std::optional<std::chrono::milliseconds> timeout) override
    {
        DWORD timeoutMs = timeout ? static_cast<DWORD>(std::min<long long>(timeout->count(), 0x7fffffff)) : INFINITE;
        HANDLE handles[2];
        DWORD count = 0;
        if (stopEvent_ != nullptr)
            handles[count++] = stopEvent_;
        else
            timeoutMs = std::min(timeoutMs, kStopCheckMs);
        const DWORD change = count;
        if (key_ != nullptr)
            handles[count++] = changeEvent_;
        DWORD result = WAIT_TIMEOUT;
        if (count > 0)
            result = WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
        if (count == 0 || result == WAIT_FAILED)
            Sleep(std::min(timeoutMs, kStopCheckMs));
        if (stopped_)
            return Ready::Stop;
        if (count > 0 && change > 0 && result == WAIT_OBJECT_0 && woken_.exchange(false)) {
            // Not stopped: a wake. stop() sets its flag before the event, so
            // a stop that comes now is still seen by the next wait's check.
            ResetEvent(stopEvent_);
            if (stopped_)
                SetEvent(stopEvent_);
            return Ready::Woken;
        }
        if (key_ == nullptr || result != WAIT_OBJECT_0 + change)
            return Ready::Nothing;
        // The request is used up: the next one is made before the caller
        // rereads the table, so no later change goes unseen.
        return arm() ? Ready::Change : Ready::Lost;
    }

    void stop() override
    {
        stopped_ = true;
        if (stopEvent_ != nullptr)
            SetEvent(stopEvent_);
    }

    void wake() override
    {
        woken_ = true;
        if (stopEvent_ != nullptr)
            SetEvent(stopEvent_);
    }

private:
    // Asks for the next change of the port table's values. The request is
    // not tied to this thread where the system allows, so the thread that
    // made it may end; older systems refuse that flag.
    bool arm()
    {
        ResetEvent(changeEvent_);
        constexpr DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
        if (RegNotifyChangeKeyValue(key_, FALSE, filter | REG_NOTIFY_THREAD_AGNOSTIC, changeEvent_, TRUE)
            == ERROR_SUCCESS)
            return true;
        return RegNotifyChangeKeyValue(key_, FALSE, filter, changeEvent_, TRUE) == ERROR_SUCCESS;
    }

    HANDLE stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE changeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HKEY key_ = nullptr;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> woken_{false};
};

}  // namespace

std::unique_ptr<WatchSource> systemWatchSource()
{
    return std::make_unique<RegistrySource>();
}

}  // namespace korv
