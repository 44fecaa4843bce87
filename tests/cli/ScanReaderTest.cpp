// A station's scans read from standard input on a thread of their own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "StandardInputPipe.h"
#include "cli/ScanReader.h"
#include "support/WaitFor.h"
#include "support/Watchdog.h"

namespace korv::cli {
namespace {

using test::waitFor;

class ScanReaderTest : public ::testing::Test {
protected:
    std::vector<InputLine> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t lineCount() const { return lines().size(); }

    ScanReader start()
    {
        return ScanReader(
            [this](InputLine line) {
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
            },
            [this](int error) {
                error_ = error;
                ++ends_;
            });
    }

    // A reader that does not stop holds its test up: that fails it.
    const test::Watchdog watchdog_{std::chrono::seconds(30)};
    test::StandardInputPipe input;
    std::atomic<int> ends_{0};
    std::atomic<int> error_{-1};

private:
    mutable std::mutex mutex_;
    std::vector<InputLine> lines_;
};

// Each line reaches the callback as it comes, not when the input ends.
TEST_F(ScanReaderTest, HandsOnEachLineAsItComes)
{
    ASSERT_TRUE(input.isOpen());
    const ScanReader reader = start();
    ASSERT_TRUE(input.write("1 KV-0001\r\n"));
    ASSERT_TRUE(waitFor([&] { return lineCount() == 1; }));
    ASSERT_TRUE(input.write("Стенд 2 KV-0002\nKV-"));
    ASSERT_TRUE(waitFor([&] { return lineCount() == 2; }));
    ASSERT_TRUE(input.write("0003\n"));
    ASSERT_TRUE(waitFor([&] { return lineCount() == 3; }));
    const std::vector<InputLine> got = lines();
    EXPECT_EQ(got[0].text, "1 KV-0001");
    EXPECT_EQ(got[1].text, "Стенд 2 KV-0002");
    EXPECT_EQ(got[2].text, "KV-0003");
    EXPECT_EQ(ends_, 0);
}

// The end of the input ends the reading once, with a last line that has
// no ending of its own.
TEST_F(ScanReaderTest, TheInputsEndIsToldOnceAfterItsLastLine)
{
    ASSERT_TRUE(input.isOpen());
    const ScanReader reader = start();
    ASSERT_TRUE(input.write("KV-1\nKV-2"));
    input.close();
    ASSERT_TRUE(waitFor([&] { return ends_ == 1; }));
    EXPECT_EQ(error_, 0);
    const std::vector<InputLine> got = lines();
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[1].text, "KV-2");
}

// A line far past the limit is told as too long, the next one whole.
TEST_F(ScanReaderTest, ALineOverTheLimitIsToldAsTooLong)
{
    ASSERT_TRUE(input.isOpen());
    const ScanReader reader = start();
    ASSERT_TRUE(input.write(std::string(3 * kMaxInputLineBytes, 'x') + "\nKV-1\n"));
    ASSERT_TRUE(waitFor([&] { return lineCount() == 2; }));
    const std::vector<InputLine> got = lines();
    EXPECT_TRUE(got[0].tooLong);
    EXPECT_EQ(got[0].text.size(), kMaxInputLineBytes);
    EXPECT_FALSE(got[1].tooLong);
    EXPECT_EQ(got[1].text, "KV-1");
}

// The run ends while the input stays open, even in the middle of a line:
// the reader stops without waiting for more, and tells nothing afterwards.
TEST_F(ScanReaderTest, StopsWhileTheInputStaysOpen)
{
    ASSERT_TRUE(input.isOpen());
    {
        const ScanReader reader = start();
        ASSERT_TRUE(input.write("KV-1\nKV-"));
        ASSERT_TRUE(waitFor([&] { return lineCount() == 1; }));
    }
    EXPECT_EQ(ends_, 0);
    EXPECT_EQ(lineCount(), 1U);
}

}  // namespace
}  // namespace korv::cli
