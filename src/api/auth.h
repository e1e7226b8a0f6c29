// The signature filters of the local API. `auth` checks a time stamp and a signature over the
// request's parameters (script routes); `internalAuth` checks the "timestamp" and "signature"
// headers (block-list routes). Both sign with the desktop's secret key.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace api {

// The request's parameters: for GET the first value of each query parameter, as text; for POST
// the JSON body's members with their JSON kinds (an undecodable body gives none); else none.
nlohmann::json getRequestData(const httplib::Request& request);

// A decimal 64-bit integer with an optional sign, and nothing else.
std::optional<int64_t> ParseTimestamp(const std::string& text);

// Whether the text forms of all parameters except "contents" and "signature", concatenated in
// the byte order of their names, are signed by the "signature" parameter.
bool verifySignature(const nlohmann::json& parameters);

// The filters; each answers a refused request itself and returns false.
bool auth(const httplib::Request& request, httplib::Response& response);
bool internalAuth(const httplib::Request& request, httplib::Response& response);

}  // namespace api
