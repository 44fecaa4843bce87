/*
 * Lists the records folder's ".jsonl" regular files with their current sizes, sorted by name, and
 * lists every directory beneath it for watching. Both walk the tree recursively, skip folders they
 * may not open, and stop quietly at the first iteration error, returning whatever was gathered up
 * to then.
 */
#include "hub/RecordFolder.h"

#include <algorithm>

#include "hub/HubLog.h"

namespace korv::hub {

namespace fs = std::filesystem;

std::vector<RecordFile> recordFiles(const fs::path& folder, bool& missing)
{
    std::vector<RecordFile> files;
    std::error_code error;
    // A path that exists but is not a directory, or whose status cannot be read, also counts as
    // missing.
    missing = !fs::is_directory(folder, error);
    if (missing)
        return files;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code statError;
        // The extension is checked first, so files of other kinds are passed over without a status
        // call.
        if (entry.path().extension() != ".jsonl" || !entry.is_regular_file(statError))
            continue;
        const auto size = entry.file_size(statError);
        if (statError)
            continue;  // gone since the folder was listed
        // The name is relative to the folder with '/' separators, so it stays the same across
        // passes and platforms.
        files.push_back({logSafe(entry.path().lexically_relative(folder).generic_string()), entry.path(),
                         static_cast<std::int64_t>(size)});
    }
    // Sorting by name gives the same order on every pass, whatever order the directory lists its
    // entries in.
    std::sort(files.begin(), files.end(), [](const RecordFile& a, const RecordFile& b) { return a.name < b.name; });
    return files;
}

std::vector<fs::path> foldersUnder(const fs::path& folder)
{
    std::vector<fs::path> folders;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return folders;
    // The folder itself comes first, even when iteration under it fails at once.
    folders.push_back(folder);
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statError;
        if (it->is_directory(statError))
            folders.push_back(it->path());
    }
    return folders;
}

}  // namespace korv::hub
