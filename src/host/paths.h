// Where the Windows machine that the agent speaks of lives on this host.
// Portable code keeps Windows paths ("C:\Program Files\..."); this maps them to host paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// The directory that plays the Windows machine: $ZUV_HOST_ROOT, else /var/lib/zuvmovara for
// root, else ~/.local/share/zuvmovara. Read at each call so tests can switch roots.
std::filesystem::path HostRoot();

// "C:\A\B" or "C:/A/B" -> $root/drive_c/A/B. A path without a drive letter is taken as a host
// path and returned unchanged (with backslashes turned into slashes).
std::filesystem::path MapPath(std::string_view windows_path);

// The reverse: a host path under $root/drive_x reads back as "X:\...", any other as "Z:\...".
std::string WindowsPath(const std::filesystem::path& host_path);

}  // namespace host
