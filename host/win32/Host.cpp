#include "host/Host.h"

#include <windows.h>

#include <bcrypt.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <string_view>

#include "host/win32/CommandLine.h"
#include "text/win32/WideText.h"

namespace korv::host {

std::vector<std::string> commandLineArguments(const wchar_t* commandLine)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(commandLine, &count);
    std::vector<std::string> args;
    for (int i = 0; wide != nullptr && i < count; ++i)
        args.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
}

std::vector<std::string> programArguments(int, char**)
{
    std::vector<std::string> args = commandLineArguments(GetCommandLineW());
    if (!args.empty())
        args.erase(args.begin());
    return args;
}

std::optional<std::string> environmentVariable(const char* name)
{
    const std::wstring wideName = wideFromUtf8(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            // An empty value is set all the same.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string();
        }
        // Too small a buffer gives the size needed, its terminator counted.
        if (length < value.size()) {
            value.resize(length);
            return utf8FromWide(value);
        }
        value.resize(length);
    }
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    return _wfopen(wideFromUtf8(path).c_str(), wideFromUtf8(mode).c_str());
}

int syncFile(std::FILE* file)
{
    if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

int randomBytes(std::span<std::uint8_t> out)
{
    // The system's preferred generator needs no algorithm handle; Windows 7
    // is the first to take the flag.
    const NTSTATUS status
        = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return BCRYPT_SUCCESS(status) ? 0 : EIO;
}

std::string hostName()
{
    // The DNS host name, as Linux's gethostname() gives it, not the
    // upper-case NetBIOS one. Too small a buffer gives the size needed.
    DWORD size = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (size == 0)
        return {};
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size))
        return {};
    name.resize(size);
    return utf8FromWide(name);
}

std::filesystem::path pathFromUtf8(const std::string& path)
{
    return {wideFromUtf8(path)};
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    return utf8FromWide(path.native());
}

}  // namespace korv::host
