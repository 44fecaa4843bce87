#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace korv::hub {

// What woke the loader.
enum class Wake { Changed, Timeout, Stop };

// Waits for a change in the records folder, for a stop signal (SIGTERM,
// SIGINT) or for a time. The system tells of changes made on this machine
// (inotify); a network share does not tell of writes made elsewhere, so
// the loader also looks at the files when the time is up.
class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches these folders too (those already watched stay so).
    void follow(const std::vector<std::filesystem::path>& folders);
    Wake wait(std::chrono::milliseconds longest);

private:
    int notify_ = -1;
    int signals_ = -1;
};

}  // namespace korv::hub
