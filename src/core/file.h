// File helpers shared by the agent's modules.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace file {

struct FileInfo {
    bool is_directory = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
};

struct Listing {
    std::vector<std::string> paths;
    std::vector<FileInfo> infos;  // in step with paths
};

// Walks the tree depth-first in lexical order, the starting directory first, and lists every
// entry (directories too); never stops early. Prints the walk's outcome to standard output.
Listing GetFiles(const std::string& directory);

// The file's lines without line ends (a carriage return before a line feed is dropped). A line
// longer than 64 KiB stops the reading: the lines so far come back with the error.
struct Lines {
    std::vector<std::string> lines;
    zuv::Error error;
};
Lines ReadLines(const std::string& path);

// Writes the text at the start of the file, creating it if missing and not truncating it:
// bytes of an older, longer content stay behind the new text.
zuv::Error WriteWithOnly(const std::string& path, std::string_view text);

}  // namespace file
