#include "ports/KnownAdapters.h"

#include <array>
#include <charconv>

namespace korv {
namespace {

constexpr std::string_view kFtdiWindows = "FTDI CDM driver (ftdibus.sys and ftser2k.sys)";
constexpr std::string_view kWchWindows = "WCH CH341SER driver (ch341s64.sys)";
constexpr std::string_view kSiliconLabsWindows = "Silicon Labs CP210x VCP driver (silabser.sys)";
constexpr std::string_view kProlificWindows = "Prolific PL2303 driver (ser2pl64.sys)";

// The ids each chip leaves the factory with; makers of boards can give a
// chip ids of their own, and those are found by class only (CDC-ACM) or not at all.
constexpr std::array kAdapters{
    KnownAdapter{0x0403, 0x6001, "FT232R/FT232BM", "ftdi_sio", kFtdiWindows},
    KnownAdapter{0x0403, 0x6010, "FT2232", "ftdi_sio", kFtdiWindows},
    KnownAdapter{0x0403, 0x6011, "FT4232H", "ftdi_sio", kFtdiWindows},
    KnownAdapter{0x0403, 0x6014, "FT232H", "ftdi_sio", kFtdiWindows},
    KnownAdapter{0x0403, 0x6015, "FT230X/FT231X", "ftdi_sio", kFtdiWindows},
    KnownAdapter{0x1a86, 0x7523, "CH340", "ch341", kWchWindows},
    KnownAdapter{0x1a86, 0x7522, "CH340", "ch341", kWchWindows},
    KnownAdapter{0x1a86, 0x5523, "CH341", "ch341", kWchWindows},
    KnownAdapter{0x10c4, 0xea60, "CP2102/CP2104", "cp210x", kSiliconLabsWindows},
    KnownAdapter{0x10c4, 0xea70, "CP2105", "cp210x", kSiliconLabsWindows},
    KnownAdapter{0x10c4, 0xea71, "CP2108", "cp210x", kSiliconLabsWindows},
    KnownAdapter{0x067b, 0x2303, "PL2303", "pl2303", kProlificWindows},
    KnownAdapter{0x067b, 0x23a3, "PL2303GC", "pl2303", kProlificWindows},
};

bool hexField(std::string_view text, std::uint16_t& value)
{
    if (text.size() != 4)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<UsbId> parseUsbId(std::string_view text)
{
    UsbId id;
    if (text.size() != 9 || text[4] != ':' || !hexField(text.substr(0, 4), id.vendor)
        || !hexField(text.substr(5), id.product))
        return std::nullopt;
    return id;
}

std::span<const KnownAdapter> knownAdapters()
{
    return kAdapters;
}

std::optional<KnownAdapter> knownAdapter(UsbId id)
{
    for (const KnownAdapter& adapter : kAdapters) {
        if (adapter.vendor == id.vendor && adapter.product == id.product)
            return adapter;
    }
    return std::nullopt;
}

KnownAdapter cdcAcmAdapter(UsbId id)
{
    return {id.vendor, id.product, "CDC-ACM", "cdc_acm",
            "usbser.sys, Windows' own (Windows 10 and 11 install it by themselves; Windows 7 needs the device "
            "maker's .inf file)"};
}

}  // namespace korv
