// The identity part that every call of the agent to the management server signs and sends.
//
//   int64_t now = signature::NowMillis();
//   std::string sign = signature::Generate(signature::IdentityText(data, now) + body);
//   std::string url = base + "?" + signature::IdentityQuery(data, now);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sys/system_data.h"

namespace signature {

// The present time in whole milliseconds since 1970-01-01 00:00 UTC.
std::int64_t NowMillis();

// ProjectId, ServiceType, Sid and Subtype joined with nothing between them, then the time stamp
// in decimal: the values of the query parameters in ascending order of their names.
std::string IdentityText(const sys::SystemData& data, std::int64_t timestamp);

// "sid=...&timestamp=...&service=...&subtype=..." with the same time stamp as the signed text.
std::string IdentityQuery(const sys::SystemData& data, std::int64_t timestamp);

// A query component: letters, digits and "-_.~" stay, a blank becomes "+", every other byte
// "%XX" with upper-case hex digits.
std::string QueryEscape(std::string_view text);

}  // namespace signature
