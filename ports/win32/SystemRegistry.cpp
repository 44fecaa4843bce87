#include "ports/win32/SystemRegistry.h"

#include <windows.h>

#include "text/win32/WideText.h"

namespace korv {
namespace {

// Key and value names longer than this do not exist (255 characters, and
// 16383 for value names, which are only looked up here, never listed).
constexpr DWORD kMaxKeyName = 256;

// An open key, closed when it goes.
class Key {
public:
    explicit Key(const std::string& path)
    {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideFromUtf8(path).c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::vector<std::string> SystemRegistry::subkeys(const std::string& path) const
{
    const Key key(path);
    if (key.get() == nullptr)
        return {};
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kMaxKeyName] = {};
        DWORD length = kMaxKeyName;
        const LSTATUS status = RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_SUCCESS)
            names.push_back(utf8FromWide(std::wstring_view(name, length)));
    }
    return names;
}

std::optional<RegistryValue> SystemRegistry::value(const std::string& path, const std::string& name) const
{
    const Key key(path);
    if (key.get() == nullptr)
        return std::nullopt;
    const std::wstring wideName = wideFromUtf8(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string bytes(size, '\0');
    // The value may change between the two calls: what the second one read is what counts.
    if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    bytes.resize(size);
    return RegistryValue{type, std::move(bytes)};
}

}  // namespace korv
