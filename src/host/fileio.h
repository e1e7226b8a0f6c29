// Small POSIX file helpers shared by the host layer's file-backed emulations.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace host::fileio {

// An error for a failed call, "what: strerror(err)"; ENOENT gives kind NotFound.
zuv::Error SysError(const std::string& what, int err);

// Writes all of `data`, retrying short writes and interrupted calls.
zuv::Error WriteAll(int fd, std::string_view data);

// Reads from `fd` to its end; more than `limit` bytes is an error.
zuv::Result<std::string> ReadAll(int fd, size_t limit);

// Reads a whole small file by path.
zuv::Result<std::string> ReadFile(const std::string& path, size_t limit);

}  // namespace host::fileio
