#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/Host.h"
#include "records/Cases.h"
#include "records/Readers.h"
#include "records/RecordBook.h"
#include "support/WaitFor.h"

namespace korv::records {
namespace {

namespace fs = std::filesystem;

constexpr int kSlots = 4;
constexpr int kRecordsEach = 50;

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Slots writing at once while the share goes away and comes back: every
// record is whole in both files, once, and the share ends byte for byte
// as the local files.
TEST(RecordBookStress, SlotsWritingAtOnceWhileTheShareComesAndGoes)
{
    const fs::path dir = fs::temp_directory_path() / "korv-records-stress";
    fs::remove_all(dir);
    fs::create_directories(dir / "records");
    fs::create_directories(dir / "share");
    const std::string json = "Stress 2026-12.jsonl";
    const std::string csv = "Stress 2026-12.csv";
    {
        RecordBook book(host::utf8FromPath(dir / "records"), "Stress", host::utf8FromPath(dir / "share"));
        std::vector<std::thread> slots;
        for (int slot = 0; slot < kSlots; ++slot) {
            slots.emplace_back([&book, slot] {
                Record r = test::recordWith(test::textCases().front());
                for (int i = 0; i < kRecordsEach; ++i) {
                    r.reason = std::to_string(slot) + "-" + std::to_string(i);
                    EXPECT_FALSE(book.write(r));
                }
            });
        }
        // The copy may be making a file in it meanwhile: removed again then.
        EXPECT_TRUE(korv::test::waitFor([&] {
            std::error_code busy;
            fs::remove_all(dir / "share", busy);
            return !busy;
        }));
        fs::create_directories(dir / "share");
        for (std::thread& slot : slots)
            slot.join();
        EXPECT_TRUE(korv::test::waitFor([&] {
            return read(dir / "share" / json) == read(dir / "records" / json)
                && read(dir / "share" / csv) == read(dir / "records" / csv);
        }));
    }
    std::set<std::string> reasons;
    const std::string lines = read(dir / "share" / json);
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const auto members = test::parseFlatObject(std::string_view(lines).substr(start, end + 1 - start));
        ASSERT_TRUE(members);
        reasons.insert(members->at(14).second);
        start = end + 1;
    }
    EXPECT_EQ(reasons.size(), static_cast<std::size_t>(kSlots * kRecordsEach));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), kSlots * kRecordsEach);
    const auto rows = test::parseCsv(std::string_view(read(dir / "share" / csv)).substr(kUtf8Bom.size()));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), static_cast<std::size_t>(kSlots * kRecordsEach + 1));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korv::records
