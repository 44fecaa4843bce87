/*
 * Checks ImageStore, which hands out an image one byte at a time through readNext, with position
 * counting the bytes read. The image comes from the embedded firmware or from given bytes. Past
 * the end, readNext returns 0 and the position stops moving.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/ImageStore.h"
#include "update/Protocol.h"

namespace {

constexpr std::size_t kImageSize = korv::protocol::kImageBytes;

std::vector<std::uint8_t> readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(ImageStore, EmbeddedImageEqualsTheFirmwareFile)
{
    const std::vector<std::uint8_t> file = readFile(KORV_FIRMWARE_FILE);
    ASSERT_EQ(file.size(), kImageSize);

    korv::ImageStore store = korv::ImageStore::loadEmbedded();
    ASSERT_EQ(store.size(), kImageSize);
    std::vector<std::uint8_t> read;
    for (std::size_t i = 0; i < kImageSize; ++i)
        read.push_back(store.readNext());
    EXPECT_EQ(read, file);
}

TEST(ImageStore, ReadsInOrderThenZeroWithoutMoving)
{
    std::vector<std::uint8_t> bytes(kImageSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) | 1u);  // never 0
    korv::ImageStore store(bytes);

    for (std::size_t i = 0; i < kImageSize; ++i) {
        ASSERT_EQ(store.position(), i);
        ASSERT_EQ(store.readNext(), bytes[i]) << "offset " << i;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.readNext(), 0);
        EXPECT_EQ(store.position(), kImageSize);
    }
}

TEST(ImageStore, EmptyStoreReadsZeroAndStaysAtZero)
{
    // A default store has size 0, so every read is already past its end.
    korv::ImageStore store;
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(store.readNext(), 0);
    EXPECT_EQ(store.position(), 0u);
    EXPECT_EQ(store.size(), 0u);
}
