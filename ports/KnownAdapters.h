#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korv {

// A USB serial chip as the systems know it: what it is called and which
// driver makes a serial port of it on each system.
struct KnownAdapter {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string_view chip;           // "CH340/CH341"
    std::string_view linuxDriver;    // the kernel module: "ch341"
    std::string_view windowsDriver;  // the driver package and its files, as its maker names them

    friend bool operator==(const KnownAdapter&, const KnownAdapter&) = default;
};

// A USB vendor and product id.
struct UsbId {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;

    friend bool operator==(const UsbId&, const UsbId&) = default;
};

// "0403:6001" (four hex digits each, either case); none for anything else.
std::optional<UsbId> parseUsbId(std::string_view text);

// Every chip the program knows by its ids, in one table for both systems.
std::span<const KnownAdapter> knownAdapters();

// The chip with these ids; none when the table does not hold them.
std::optional<KnownAdapter> knownAdapter(UsbId id);

// Any device with a communications interface of the abstract control model
// (class 2, subclass 2) is a serial port to both systems' class drivers,
// whatever its ids.
inline constexpr std::uint8_t kCommunicationsClass = 0x02;
inline constexpr std::uint8_t kAbstractControlModel = 0x02;
KnownAdapter cdcAcmAdapter(UsbId id);

}  // namespace korv
