// The Windows programs given paths in any script on a Russian Windows (ANSI
// code page 1251, set by the test's locale under Wine): korvantemis-flash.exe,
// started with a wide command line as Explorer and cmd.exe start it, gets
// the paths whole, opens them and names them as typed; the window program
// writes its trace where KORVANTEMIS_TRACE says.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text/win32/WideText.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// The build names a program by its path on the building system; under
// Wine that is drive Z:.
std::wstring programPath(const char* built)
{
    std::wstring path = wideFromUtf8(built);
    if (path.starts_with(L"/")) {
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        path = L"Z:" + path;
    }
    return path;
}

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FlashRun {
    DWORD exit = 0;
    std::string out;
    std::string err;
};

class UnicodePaths : public testing::Test {
protected:
    void SetUp() override
    {
        // Without the Russian code page this would show nothing: the test's
        // locale sets it.
        ASSERT_EQ(GetACP(), 1251u) << "the test runs under LC_ALL=ru_RU.UTF-8";
        base_ = fs::temp_directory_path()
            / (std::string("korv-paths-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        // A user's own folder, and in it one whose name Windows-1251 cannot
        // hold.
        folder_ = base_ / fs::path(std::u8string(u8"Иван")) / fs::path(std::u8string(u8"Пр Ω 固件"));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(base_); }

    // The path of a file in the folder, as the user types it, in UTF-8.
    std::string typed(const std::u8string& name) const { return utf8FromWide((folder_ / fs::path(name)).native()); }

    // Runs the flasher with the arguments given, each quoted, on a command
    // line of wide characters; its standard streams go to files.
    FlashRun flash(const std::vector<std::string>& args) const
    {
        std::wstring line = L"\"" + programPath(KORV_FLASH_PROGRAM) + L"\"";
        for (const std::string& arg : args)
            line += L" \"" + wideFromUtf8(arg) + L"\"";
        const fs::path outPath = base_ / "out.txt";
        const fs::path errPath = base_ / "err.txt";
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(out, INVALID_HANDLE_VALUE);
        EXPECT_NE(err, INVALID_HANDLE_VALUE);
        EXPECT_NE(in, INVALID_HANDLE_VALUE);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        FlashRun run;
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                           &process)
            != 0) {
            EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0) << "the flasher did not end";
            GetExitCodeProcess(process.hProcess, &run.exit);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            ADD_FAILURE() << "cannot start " << utf8FromWide(line) << ": error " << GetLastError();
        }
        CloseHandle(in);
        CloseHandle(out);
        CloseHandle(err);
        run.out = readWhole(outPath);
        run.err = readWhole(errPath);
        return run;
    }

    void write(const std::u8string& name, std::size_t size) const
    {
        std::ofstream(folder_ / fs::path(name), std::ios::binary) << std::string(size, 'A');
    }

    fs::path base_;
    fs::path folder_;
};

TEST_F(UnicodePaths, AMissingImageIsNamedAsTyped)
{
    const std::string image = typed(u8"нет Ω.bin");
    const FlashRun run = flash({"--image", image, "COM7"});
    EXPECT_EQ(run.exit, 2u);
    // In whichever language the program speaks here, the path is shown as typed.
    EXPECT_TRUE(run.err.starts_with("korvantemis-flash: ")) << run.err;
    EXPECT_NE(run.err.find(" " + image + ": "), std::string::npos) << run.err;
}

TEST_F(UnicodePaths, AnImageIsReadFromItsPath)
{
    // One of the wrong size is read, and refused for its size.
    write(u8"образ Ω.bin", 12);
    const std::string image = typed(u8"образ Ω.bin");
    const FlashRun run = flash({"--image", image, "COM7"});
    EXPECT_EQ(run.exit, 2u);
    EXPECT_TRUE(run.err.starts_with("korvantemis-flash: ")) << run.err;
    EXPECT_NE(run.err.find(" " + image + " "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" 12 "), std::string::npos) << run.err;
}

TEST_F(UnicodePaths, TheLogAndTheTraceAreWrittenAtTheirPaths)
{
    write(u8"образ Ω.bin", 130048);
    const FlashRun run = flash({"--image", typed(u8"образ Ω.bin"), "--log", typed(u8"журнал Ω.log"), "--trace",
                                typed(u8"трасса Ω.trace"), "COM99"});
    EXPECT_EQ(run.exit, 3u) << run.err;
    const std::string log = readWhole(folder_ / fs::path(std::u8string(u8"журнал Ω.log")));
    EXPECT_TRUE(log.starts_with("COM99")) << log;
    const std::string trace = readWhole(folder_ / fs::path(std::u8string(u8"трасса Ω.trace")));
    EXPECT_NE(trace.find("korvantemis-flash"), std::string::npos) << trace;
    EXPECT_NE(trace.find("wire trace begun"), std::string::npos) << trace;
}

TEST_F(UnicodePaths, ALogThatCannotBeOpenedIsNamedAsTyped)
{
    // Its folder does not exist.
    const std::string log = typed(u8"нет Ω/журнал.log");
    write(u8"образ Ω.bin", 130048);
    const FlashRun run = flash({"--image", typed(u8"образ Ω.bin"), "--log", log, "COM99"});
    EXPECT_EQ(run.exit, 2u);
    EXPECT_NE(run.err.find(log), std::string::npos) << run.err;
}

TEST_F(UnicodePaths, AMissingDeviceIsNamedAsTyped)
{
    const std::string device = typed(u8"порт Ω");
    const FlashRun run = flash({"--device", device});
    EXPECT_EQ(run.exit, 3u);
    EXPECT_NE((run.out + run.err).find(device + ": "), std::string::npos) << run.out << run.err;
}

TEST_F(UnicodePaths, OneDeviceByTwoSpellingsIsRefused)
{
    // Told apart only by resolving both paths: the second goes through ".".
    write(u8"порт Ω", 0);
    const std::string device = typed(u8"порт Ω");
    const std::string again = typed(u8".") + "\\" + utf8FromWide(fs::path(std::u8string(u8"порт Ω")).native());
    const FlashRun run = flash({"--device", device, "--device", again});
    EXPECT_EQ(run.exit, 2u) << run.err;
    // In Russian, as the locale asks: "%1 и %2 — одно и то же устройство".
    EXPECT_NE(run.err.find(device + " и " + again + " — "), std::string::npos) << run.err;
}

TEST_F(UnicodePaths, TheWindowProgramWritesItsTraceWhereTheEnvironmentSays)
{
    // The window program has no options: the variable names its trace.
    const fs::path trace = folder_ / fs::path(std::u8string(u8"окно Ω.trace"));
    ASSERT_NE(SetEnvironmentVariableW(L"KORVANTEMIS_TRACE", trace.c_str()), 0);
    std::wstring line = L"\"" + programPath(KORV_WINDOW_PROGRAM) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started
        = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"KORVANTEMIS_TRACE", nullptr);
    ASSERT_NE(started, 0) << "cannot start " << utf8FromWide(line) << ": error " << GetLastError();
    // It begins the trace as it starts and runs until it is closed.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.find("wire trace begun") == std::string::npos && std::chrono::steady_clock::now() < deadline
           && WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT)
        text = readWhole(trace);
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_NE(text.find("korvantemis-bootloader: wire trace begun"), std::string::npos)
        << "no trace at " << utf8FromWide(trace.native()) << ": " << text;
}

}  // namespace
}  // namespace korv
