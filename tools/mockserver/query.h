// The query of a request as the client wrote it: order and repeated names are kept, because the
// agent's query order is part of what the server checks.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mockserver {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// The raw query of a request target ("/p?a=1" gives "a=1"), empty when there is none.
std::string_view QueryOf(std::string_view target);

// Splits "a=1&b=x%20y" into decoded pairs ("+" is a blank, a name without "=" has an empty value).
QueryParams ParseQuery(std::string_view query);

// The first value of `name`, or nullptr when the query has none.
const std::string* FirstValue(const QueryParams& params, std::string_view name);

}  // namespace mockserver
