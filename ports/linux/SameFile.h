#pragma once

#include <filesystem>

namespace korv {

// Whether two paths, each followed through its links, lead to the same file:
// the same inode, or for device nodes the same device, whichever node names
// it. std::filesystem::equivalent cannot say so for two character devices
// (libstdc++ refuses them), and serial ports are just that. False when either
// leads nowhere.
bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace korv
