// The text form in which the stores keep points in time, as the agent's earlier databases hold
// them: local time with its zone offset, "2024-05-06 07:08:09.1234+08:00" (the fraction has up to
// nine digits, trailing zeros dropped, and is left out when it is zero).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace dao {

std::string TimeText(std::chrono::system_clock::time_point time);

// Reads the form back; any other text is an error.
zuv::Result<std::chrono::system_clock::time_point> ParseTimeText(std::string_view text);

}  // namespace dao
