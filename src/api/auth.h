// The signature filters of the local API. `auth` checks a time stamp and a signature over the
// request's parameters (script routes); `internalAuth` checks the "timestamp" and "signature"
// headers (block-list routes). Both sign with the desktop's secret key.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace api {

// Whether the text forms of all parameters except "contents" and "signature", concatenated in
// the byte order of their names, are signed by the "signature" parameter.
bool verifySignature(const nlohmann::json& parameters);

// The filters; each answers a refused request itself and returns false.
bool auth(const httplib::Request& request, httplib::Response& response);
bool internalAuth(const httplib::Request& request, httplib::Response& response);

}  // namespace api
