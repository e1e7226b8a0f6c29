// The registry's on-disk layout under the host root: one directory per key,
// <root>/registry/<HKLM|HKU>/<name>/..., HKEY_CURRENT_USER being HKU/<SID of the running account>.
// A key directory's name is the key name folded to lower case and escaped (so lookups ignore
// case and never clash with the internal files, which all start with '.'); the name as first
// written is kept in ".name" inside. ".values" holds the values (replaced whole by rename),
// ".lock" serialises writers across processes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/registry.h"

namespace host::registry::store {

namespace fs = std::filesystem;

// Key and value names compare equal when equal after this (ASCII letters only, as the
// names the system uses are ASCII).
std::string FoldName(std::string_view name);

// The file of a key directory that holds its values; a watch looks for its replacement.
inline constexpr std::string_view kValuesFile = ".values";
// The file whose lock serialises the writers of a key's values.
inline constexpr std::string_view kLockFile = ".lock";

// The directory of a key path below a root. Without `create` a missing key fails with kind
// NotFound; with it, missing keys are created (atomically: a key directory appears complete or
// not at all).
zuv::Result<fs::path> Find(Root root, std::string_view path, bool create);

// The key path in the letter case its keys were stored with (reads each key's name).
std::string StoredPath(Root root, std::string_view path);

// Whether the path names the root itself.
bool IsRootPath(std::string_view path);

// Stored names of the direct subkeys, sorted case-insensitively.
zuv::Result<std::vector<std::string>> SubKeyNames(const fs::path& dir);

// Removes a key and its subtree; first moves it aside, so it vanishes at once for every reader.
zuv::Error RemoveKey(const fs::path& dir);

}  // namespace host::registry::store
