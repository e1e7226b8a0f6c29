// The check of the "x-agent-signature" header of an action request.
#pragma once

#include <string>
#include <string_view>

#include "query.h"

namespace mockserver {

// HMAC-SHA256 of `text` keyed with `key`, as 64 lower-case hexadecimal characters.
std::string HmacSha256Hex(std::string_view key, std::string_view text);

// Whether `signature` is one that the agent may send for this request. Accepted signed texts:
// - the identity text (project id, service, sid, subtype, timestamp) followed by the body, or the
//   identity text alone when the body is empty or "null" (GET requests sign no body);
// - the general form used when the agent forwards a local client's request: the first value of
//   every query parameter and of "projectId", in ascending order of the names, followed by the
//   body, or by nothing when the body is empty, "null" or "{}".
// Every comparison takes constant time.
bool SignatureAccepted(std::string_view secret, const std::string& project_id,
                       const QueryParams& query, const std::string& body,
                       std::string_view signature);

}  // namespace mockserver
