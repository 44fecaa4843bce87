// What a line of the flasher's standard input means at a station.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/ScanLine.h"

namespace korv::console {
namespace {

const std::vector<std::string> kSlots = {"Стенд", "Стенд 1", "Стенд 10", "Левый", "2"};

struct Case {
    const char* line;
    const char* code;
    std::optional<std::size_t> slot;
    bool noSuchSlot = false;
};

// The longest name first, then a number, else the whole line is the code.
const Case kCases[] = {
    {"Стенд 1 KV-0001", "KV-0001", 1},
    {"Стенд 10 KV-0001", "KV-0001", 2},       // a name that begins with another's
    {"Стенд 1\t\tKV-0001  ", "KV-0001", 1},   // blanks between and after
    {"  Стенд 10 KV 0001", "KV 0001", 2},     // blanks inside the code stay
    {"Стенд 100 KV-0001", "100 KV-0001", 0},  // no slot "Стенд 100": the shorter "Стенд" is
    {"Левый Иван Петров", "Иван Петров", 3},
    {"Левыйшкаф KV-1", "Левыйшкаф KV-1", std::nullopt},  // a name must be followed by blanks
    {"2 KV-0002", "KV-0002", 4},                         // a slot named "2" before the slot numbered 2
    {"1 KV-0001", "KV-0001", 0},
    {"5 KV-0005", "KV-0005", 4},
    {"3  Иванов", "Иванов", 2},
    {"6 KV-0006", "KV-0006", std::nullopt, true},  // past the last slot
    {"0 KV-0000", "KV-0000", std::nullopt, true},
    {"99999999999999999999999 KV", "KV", std::nullopt, true},
    {"12345", "12345", std::nullopt},  // digits alone are a code
    {"1", "1", std::nullopt},
    {"Левый", "Левый", std::nullopt},  // a name alone is a code
    {"Стенд 1", "1", 0},               // the slot "Стенд", its code "1"
    {"KV-0001", "KV-0001", std::nullopt},
    {"  KV-0001 \t", "KV-0001", std::nullopt},
    {"1KV-0001", "1KV-0001", std::nullopt},
    {"", "", std::nullopt},
    {"   ", "", std::nullopt},
};

TEST(ScanLine, NamesTheSlotByNameOrNumberOrLeavesItToTheStation)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        const ScanLine scan = scanLine(c.line, kSlots);
        EXPECT_EQ(scan.code, c.code);
        EXPECT_EQ(scan.slot, c.slot);
        EXPECT_EQ(scan.noSuchSlot, c.noSuchSlot);
    }
}

// A station of fewer slots than the number: no slot.
TEST(ScanLine, ANumberPastTheStationsSlotsNamesNoSlot)
{
    EXPECT_EQ(scanLine("2 KV-1", {"Левый", "Правый"}).slot, std::optional<std::size_t>(1));
    const ScanLine scan = scanLine("3 KV-1", {"Левый", "Правый"});
    EXPECT_TRUE(scan.noSuchSlot);
    EXPECT_FALSE(scan.slot);
    EXPECT_TRUE(scanLine("1 KV-1", {}).noSuchSlot);
}

}  // namespace
}  // namespace korv::console
