// Keyed signatures (HMAC-SHA256, 64 lower-case hex digits) with which the agent signs its calls
// to the management server and checks the calls that reach its local API. The key is the
// desktop's secret key ("Sk" of the identity record).
#pragma once

#include <string>
#include <string_view>

namespace signature {

// The signature of the text under the given key; an empty key is a valid (if useless) key.
std::string GenerateWithKey(std::string_view text, std::string_view key);

// The signature under the desktop's secret key, read afresh from the identity record.
std::string Generate(std::string_view text);

// Whether a received signature equals the expected one, in time that does not depend on where
// they differ (only on their lengths, which are no secret).
bool Equal(std::string_view expected, std::string_view received);

// Equal(Generate(text), received): the check of the local API's signed requests.
bool Verify(std::string_view text, std::string_view received);

}  // namespace signature
