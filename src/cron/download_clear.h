// The clean-up of the download directory: downloads older than the storage time are removed.
#pragma once

#include <filesystem>

namespace cron {

// Removes every file (not directory) under "C:\Download\ZUVMovaraAgent", subdirectories
// included, whose age at `now` is more than config::kMaxStorageTime; a file of exactly that age
// stays. Prints the outcome of each removal to standard output and goes on after a failure.
void ClearFile(std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace cron
