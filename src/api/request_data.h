// How the local API reads the parameters that its signature filters sign over.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace api {

// The request's parameters: for GET the first value of each query parameter, as text; for POST
// the JSON body's members with their JSON kinds (an undecodable body gives none); else none.
nlohmann::json getRequestData(const httplib::Request& request);

// A decimal 64-bit integer with an optional sign, and nothing else.
std::optional<int64_t> ParseTimestamp(const std::string& text);

}  // namespace api
