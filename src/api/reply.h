// JSON answers of the local API, encoded as the peers' encoder does: keys in order, compact,
// and <, >, & and U+2028/U+2029 escaped so an answer is safe inside HTML.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace api {

// The JSON text of a value with the peers' escaping.
std::string JsonText(const nlohmann::json& value);

// Sets the status and the JSON body (application/json; charset=utf-8).
void ReplyJson(httplib::Response& response, int status, const nlohmann::json& value);

}  // namespace api
