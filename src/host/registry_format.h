// The bytes of one key's values file. Kept apart from the file handling so the parser, which
// reads whatever another process (or a damaged disk) left behind, can be tested and fuzzed alone.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "host/registry.h"

namespace host::registry::format {

// Values in the order they were first written, with their stored names.
using ValueList = std::vector<std::pair<std::string, Value>>;

std::string Serialize(const ValueList& values);

// Fails (never crashes) on any file that Serialize could not have written.
zuv::Result<ValueList> Parse(std::string_view bytes);

}  // namespace host::registry::format
