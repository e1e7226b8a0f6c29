// Points in time as text, in the local zone or in UTC, by strftime formats.
#pragma once

#include <chrono>
#include <string>

namespace timetext {

std::string Local(std::chrono::system_clock::time_point time, const char* format);
std::string Utc(std::chrono::system_clock::time_point time, const char* format);

}  // namespace timetext
