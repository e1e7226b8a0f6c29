// What the agent writes about itself: its service entry, its settings keys, the port files that
// tell local clients where the API listens, and its monitor registration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace sys {

// A settings value: a text is written as REG_SZ, an unsigned 32-bit number as REG_DWORD; any
// other kind is refused with "not support this type of value".
using SettingValue = std::variant<std::string, uint32_t, int64_t, double, bool>;

zuv::Error Register64(std::string_view name, const SettingValue& value);
zuv::Error Register6432(std::string_view name, const SettingValue& value);

void WriteMainHttpPort(std::string_view port);
void WriteHelperHttpPort(std::string_view port);

// Rewrites the monitor value with the agent's process name, path and version.
void MonitorConfig();

// Rewrites the service entry so that the service starts at boot, then loads the software
// inventory (once that module is part of the agent).
void BootSelfStart();

}  // namespace sys
