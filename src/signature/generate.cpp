// The signatures under the desktop's own key: kept apart from the pure HMAC so that code and
// tests needing only GenerateWithKey do not pull in the identity record.
#include "signature/signature.h"
#include "sys/system_data.h"

namespace signature {

std::string Generate(std::string_view text) { return GenerateWithKey(text, sys::GetData().Sk); }

bool Verify(std::string_view text, std::string_view received) {
    return Equal(Generate(text), received);
}

}  // namespace signature
