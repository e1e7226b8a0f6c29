// Reading and writing one key's values file: a cache for readers that is checked against the
// file at every read, and crash-consistent read-modify-write for writers in any process.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "base/result.h"
#include "host/registry_format.h"

namespace host::registry::values {

// The values of the key in `dir`; a missing key fails with kind NotFound.
zuv::Result<std::shared_ptr<const format::ValueList>> Load(const std::filesystem::path& dir);

// Runs `change` on the current values under the key's lock and writes the result by replacing
// the file. `change` may refuse with an error, and then nothing is written.
zuv::Error Update(const std::filesystem::path& dir,
                  const std::function<zuv::Error(format::ValueList&)>& change);

}  // namespace host::registry::values
