// The order in which the management addresses are tried.
#pragma once

#include <string>
#include <vector>

namespace zuvhttp {

// The preferred address first when it is in the list, the others in their order; otherwise the
// list as it is.
std::vector<std::string> sortIps(std::vector<std::string> ips, const std::string& preferred);

}  // namespace zuvhttp
