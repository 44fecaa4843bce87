/*
 * Checks readImageFile, which returns a file's bytes only when the file is exactly the expected
 * size. Otherwise it returns no bytes and an error naming the sizes or the system's reason. Each
 * test works in its own temporary directory, which the fixture creates and removes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/ImageFile.h"
#include "update/Protocol.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kImageSize = korv::protocol::kImageBytes;

class ImageFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The directory is named after the running test and emptied first, so files left by an
        // earlier run cannot change a result.
        dir_ = fs::temp_directory_path()
            / (std::string("korv-image-file-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        const fs::path path = dir_ / name;
        // Opening the stream truncates any file of the same name, which lets the size loop reuse
        // one name.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path dir_;
};

std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    return bytes;
}

}  // namespace

TEST_F(ImageFile, AFileOfTheImageSizeIsReadWhole)
{
    const std::vector<std::uint8_t> bytes = pattern(kImageSize);
    const korv::ImageFileContents read = korv::readImageFile(write("image.bin", bytes), kImageSize);
    ASSERT_TRUE(read.bytes) << read.error;
    EXPECT_EQ(*read.bytes, bytes);
    EXPECT_EQ(read.error, "");
}

TEST_F(ImageFile, AnyOtherSizeIsRefusedWithTheSizes)
{
    const std::pair<std::size_t, std::string> cases[] = {
        {0, "holds 0 bytes"},
        {kImageSize - 1, "holds 130047 bytes"},
        {kImageSize + 1, "holds more than 130048 bytes"},
        {3 * kImageSize, "holds more than 130048 bytes"},
    };
    // One byte short reports the exact size, while anything longer reports only that it holds more
    // than the limit, so three times the size reads the same as one byte over.
    for (const auto& [size, words] : cases) {
        const korv::ImageFileContents read = korv::readImageFile(write("image.bin", pattern(size)), kImageSize);
        EXPECT_FALSE(read.bytes) << size;
        EXPECT_NE(read.error.find(words), std::string::npos) << read.error;
        EXPECT_NE(read.error.find("must be exactly 130048 bytes"), std::string::npos) << read.error;
    }
}

TEST_F(ImageFile, AMissingFileOrADirectoryIsRefusedWithTheSystemsReason)
{
    // A missing path and the directory itself both fail, with the path followed by ": " and the
    // system's reason.
    for (const fs::path& path : {dir_ / "no-such-file.bin", dir_}) {
        const korv::ImageFileContents read = korv::readImageFile(path.string(), kImageSize);
        EXPECT_FALSE(read.bytes) << path;
        EXPECT_NE(read.error.find(path.string()), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(": "), std::string::npos) << read.error;
    }
}
