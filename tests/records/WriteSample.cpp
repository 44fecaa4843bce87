// Writes a record for each text case through a record book into the
// folder given, and what a reader must find in each: for read_back.py, which
// reads the files with Python's own json and csv modules.
#include <cstdio>
#include <string>

#include "records/Cases.h"
#include "records/RecordBook.h"

namespace {

std::string hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace korv::records;
    if (argc != 2) {
        return std::fputs("usage: records-sample FOLDER\n", stderr) >= 0 ? 2 : 1;
    }
    const std::string folder = argv[1];
    RecordBook book(folder, "Sample");
    if (book.check())
        return 1;
    std::FILE* expected = std::fopen((folder + "/expected.txt").c_str(), "wb");
    if (expected == nullptr)
        return 1;
    for (const test::TextCase& c : test::textCases()) {
        if (book.write(test::recordWith(c)))
            return 1;
        const char* field = test::fieldName(c.field);
        if (std::fprintf(expected, "%s %s %s %s\n", c.name, field, hex(c.json).c_str(), hex(c.csv).c_str()) < 0)
            return 1;
    }
    return std::fclose(expected) == 0 ? 0 : 1;
}
