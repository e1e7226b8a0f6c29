// Value types and data as reg.exe writes them on its command line and in its query output.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "host/registry.h"

namespace zuvhost {

// "REG_SZ", "REG_DWORD", ...
std::string TypeName(host::registry::ValueType type);
// The reverse, any letter case.
zuv::Result<host::registry::ValueType> ParseType(std::string_view name);

// The value that `/t TYPE /d DATA [/s SEPARATOR]` gives: numbers in decimal or 0x hex, binary as
// hex digits, multi-strings split at the separator ("\0", the two characters, by default).
zuv::Result<host::registry::Value> ParseData(host::registry::ValueType type, std::string_view data,
                                             std::string_view separator);

// The data column of a query line: numbers as 0x hex, binary as upper-case hex, multi-strings
// joined by "\0".
std::string FormatData(const host::registry::Value& value);

}  // namespace zuvhost
