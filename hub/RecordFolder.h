#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korv::hub {

// A records file as the folder shows it now.
struct RecordFile {
    // Its path under the records folder, with '/' between folders; a byte of
    // it that is not UTF-8 is written \xNN, as in the log.
    std::string name;
    std::filesystem::path path;
    std::int64_t size = 0;
};

// Every stations' JSON-lines file ("*.jsonl") under the folder, in any
// depth, in the order of their names; a folder that cannot be read is
// passed over. missing is set when the folder itself is not there.
std::vector<RecordFile> recordFiles(const std::filesystem::path& folder, bool& missing);

// Every folder under it, itself included, for the watch.
std::vector<std::filesystem::path> foldersUnder(const std::filesystem::path& folder);

}  // namespace korv::hub
