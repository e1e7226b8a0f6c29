// The agent's own settings: values under "SOFTWARE\VELNOR\ZUVMovaraAgent\Settings", read at each
// use so an operator's change takes effect without a restart; the defaults live in the code.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// The text setting `name`, or `fallback` when it is missing, empty or not a text.
std::string Setting(std::string_view name, std::string_view fallback);

}  // namespace sys
