/*
 * Checks Sha256 against known digests and at the lengths where padding spills into another 64-byte
 * block. It also checks that the same bytes added in pieces give the same digest. hex hashes a
 * whole buffer at once, while add and finish hash it in steps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/Sha256.h"

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Bytes that are not all alike, so that a word taken in the wrong order shows.
std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

}  // namespace

TEST(Sha256, StandardMessages)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korv::Sha256::hex(bytesOf(c.message)), c.digest) << c.message.size() << " bytes";
}

// Lengths around the block size, where the padding takes one block or two.
TEST(Sha256, LengthsAroundTheBlockEnd)
{
    // Padding adds at least 9 bytes, so 55 bytes fit one block and 56 need two, and likewise 119
    // fit two blocks and 120 need three. 63, 64 and 65 sit around the end of the first block.
    const std::pair<std::size_t, const char*> cases[] = {
        {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b"},
        {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63"},
        {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076"},
        {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd"},
        {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0"},
        {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe"},
        {120, "1f80156a804cb7862ad113e8200e9d74499723e7c7854d5f48776d3148e09656"},
    };
    for (const auto& [size, digest] : cases)
        EXPECT_EQ(korv::Sha256::hex(pattern(size)), digest) << size << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    // 130048 is 2032 times 64, so pieces of 64 end exactly on block edges while the other sizes
    // end inside blocks.
    const std::vector<std::uint8_t> bytes = pattern(130048);
    const korv::Sha256::Digest whole = [&] {
        korv::Sha256 sha;
        sha.add(bytes);
        return sha.finish();
    }();
    for (const std::size_t piece : {1U, 3U, 63U, 64U, 65U, 1000U}) {
        korv::Sha256 sha;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            sha.add(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        EXPECT_EQ(sha.finish(), whole) << "pieces of " << piece;
    }
}
