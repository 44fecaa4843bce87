/*
 * Checks that the host layer handles non-ASCII text end to end: files opened by UTF-8 path, paths
 * converted both ways, environment variables read as UTF-8 and, on Windows, command lines split
 * into UTF-8 arguments. The file tests share a fixture that gives each test an empty temporary
 * folder and removes it afterwards. Names mix scripts that one Windows code page covers with ones
 * it does not, so a path through a narrow code page would show as a wrong name on disk or a failed
 * open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "host/win32/CommandLine.h"
#include "text/win32/WideText.h"
#else
#include <cstdlib>
#endif

#include "host/Host.h"

namespace korv::host {
namespace {

namespace fs = std::filesystem;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Copies the char8_t bytes into a std::string unchanged, with no re-encoding, so gtest can compare
// and print them.
std::string utf8(const std::u8string& text)
{
    return {text.begin(), text.end()};
}

// Names in Cyrillic (Windows-1251 has them), in Greek and in Chinese (it
// has neither), and in ASCII.
const std::vector<std::u8string> kNames{u8"Иван", u8"Пр Ω.bin", u8"固件.bin", u8"plain.bin"};

class HostFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test and emptied first, so files left by an
        // earlier crashed run cannot change a result.
        dir_ = fs::temp_directory_path()
            / (std::string("korv-host-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(HostFiles, AFileIsOpenedByItsUtf8PathAndBearsThatNameOnDisk)
{
    // The folder too, as in C:\Users\Иван\.
    const fs::path folder = dir_ / fs::path(std::u8string(u8"Иван Ω"));
    fs::create_directories(folder);
    for (const std::u8string& name : kNames) {
        SCOPED_TRACE(utf8(name));
        // The path is assembled as UTF-8 text rather than as an fs::path, so openFile itself must
        // interpret the UTF-8.
        const std::string path = utf8FromPath(folder) + static_cast<char>(fs::path::preferred_separator) + utf8(name);
        const std::string contents = "contents of " + utf8(name);
        {
            const File out(openFile(path, "wb"), &std::fclose);
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(std::fwrite(contents.data(), 1, contents.size(), out.get()), contents.size());
        }
        // Built from the u8string, this path names the intended file; a mis-decoded name would
        // create some other file and fail here.
        EXPECT_TRUE(fs::exists(folder / fs::path(name)));
        const File in(openFile(path, "rb"), &std::fclose);
        ASSERT_NE(in, nullptr);
        // One byte more than expected, so a file holding extra bytes reads back longer and fails
        // the comparison.
        std::string back(contents.size() + 1, '\0');
        back.resize(std::fread(back.data(), 1, back.size(), in.get()));
        EXPECT_EQ(back, contents);
    }
    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        listed.push_back(utf8(entry.path().filename().u8string()));
    // Directory order is unspecified, hence both lists are sorted; equality also shows no extra or
    // mangled names were created.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (const std::u8string& name : kNames)
        expected.push_back(utf8(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST_F(HostFiles, AMissingFileIsNotOpenedAndSaysWhy)
{
    const std::string path = utf8FromPath(dir_) + static_cast<char>(fs::path::preferred_separator) + utf8(u8"нет Ω");
    // Cleared first so that ENOENT can only come from openFile.
    errno = 0;
    const File in(openFile(path, "rb"), &std::fclose);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(HostPaths, AUtf8PathIsTheSamePathBothWays)
{
    for (const std::u8string& name : kNames) {
        SCOPED_TRACE(utf8(name));
        const std::u8string whole = u8"folder/" + name;
        EXPECT_EQ(pathFromUtf8(utf8(whole)), fs::path(whole));
        EXPECT_EQ(utf8FromPath(fs::path(whole)), utf8(whole));
    }
}

// A null value removes the variable; on Windows the wide API is used, so the stored value is
// UTF-16 there.
void setVariable(const char* name, const std::u8string* value)
{
#ifdef _WIN32
    ASSERT_NE(SetEnvironmentVariableW(wideFromUtf8(name).c_str(),
                                      value != nullptr ? wideFromUtf8(utf8(*value)).c_str() : nullptr),
              0);
#else
    if (value != nullptr)
        ASSERT_EQ(setenv(name, utf8(*value).c_str(), 1), 0);  // NOLINT(concurrency-mt-unsafe): one thread
    else
        ASSERT_EQ(unsetenv(name), 0);  // NOLINT(concurrency-mt-unsafe): one thread
#endif
}

TEST(HostEnvironment, AVariableIsReadAsUtf8)
{
    constexpr const char* kName = "KORV_HOST_TEST_TRACE";
    // Longer than a first guess at the value's size, too.
    const std::u8string longValue = u8"C:\\Users\\Иван\\" + std::u8string(300, u8'x') + u8"\\след Ω.trace";
    for (const std::u8string& value :
         {std::u8string(u8"C:\\Users\\Иван\\Пр Ω 固件.trace"), longValue, std::u8string(u8"plain"), std::u8string()}) {
        SCOPED_TRACE(utf8(value));
        setVariable(kName, &value);
        EXPECT_EQ(environmentVariable(kName), std::optional<std::string>(utf8(value)));
    }
    setVariable(kName, nullptr);
    EXPECT_EQ(environmentVariable(kName), std::nullopt);
}

#ifdef _WIN32
TEST(HostCommandLine, IsSplitAsWindowsSplitsItInUtf8)
{
    struct Case {
        const wchar_t* line;
        std::vector<std::u8string> args;
    };
    // Quoted arguments keep spaces; a backslash before a quote escapes it, so a\"b gives a"b,
    // while c\\d keeps both backslashes because no quote follows; the emoji is a UTF-16 surrogate
    // pair.
    const Case cases[] = {
        {L"flash.exe --image \"C:\\Users\\Иван\\Пр Ω.bin\" COM7",
         {u8"flash.exe", u8"--image", u8"C:\\Users\\Иван\\Пр Ω.bin", u8"COM7"}},
        {L"\"C:\\Program Files\\固件\\flash.exe\" --log=Ω", {u8"C:\\Program Files\\固件\\flash.exe", u8"--log=Ω"}},
        {L"flash.exe \"a\\\"b\" c\\\\d", {u8"flash.exe", u8"a\"b", u8"c\\\\d"}},
        {L"flash.exe 😀", {u8"flash.exe", u8"😀"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8FromWide(c.line));
        std::vector<std::string> expected;
        for (const std::u8string& arg : c.args)
            expected.push_back(utf8(arg));
        EXPECT_EQ(commandLineArguments(c.line), expected);
    }
}
#endif

}  // namespace
}  // namespace korv::host
