#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

// The device protocol's words and numbers: the bootloader answers to these,
// so the update logic, the flasher, the device emulator and the tests all
// take them from here.
namespace korv::protocol {

// The identity request, sent once the port is open.
inline constexpr std::string_view kIdentityRequest = "VERS";
// The first word of the identity reply, compared without regard to case;
// the device's name and firmware version follow it.
inline constexpr std::string_view kIdentityWord = "KORVANTEMIS";
// Follows the device's check value in its reply to the last block.
inline constexpr std::string_view kFinishedMark = "FZ";
// Sent on the finished reply: the device starts its new firmware.
inline constexpr std::string_view kStartCommand = "PUSK";

// The line the bootloader listens on: exactly this rate, not the nearest
// standard one, with 8 data bits, no parity and 1 stop bit.
inline constexpr unsigned kBitRate = 38462;
inline constexpr std::string_view kFrame = "8N1";
// "38462 bit/s", for texts that name the line.
inline std::string rateText()
{
    return std::to_string(kBitRate) + " bit/s";
}

// The image goes out in blocks, each answered by the device's check value.
inline constexpr int kBlockBytes = 256;
inline constexpr int kBlocks = 508;
// Blocks are numbered from 0, so the last one's number is one less.
inline constexpr int kLastBlockIndex = kBlocks - 1;
inline constexpr std::size_t kImageBytes = std::size_t{kBlockBytes} * kBlocks;
static_assert(kImageBytes == 130048);

// The reply timer's period, and the count of its ticks without any reply
// that makes a transfer fail.
inline constexpr std::chrono::milliseconds kReplyTick{1000};
inline constexpr int kSilentTicks = 3;
inline constexpr std::chrono::milliseconds kSilenceLimit = kReplyTick * kSilentTicks;

}  // namespace korv::protocol
