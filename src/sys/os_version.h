#pragma once

#include <string>

namespace sys {

// The operating-system tag used by application rules ("windows_10_amd64", ...), from the
// Windows version values; empty when they cannot be read or name no known system.
std::string GetOsVersion();

}  // namespace sys
