// Standard Base64 (RFC 4648 alphabet, "=" fill), the text form of cipher texts in the registry.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace pqv::base64 {

std::string Encode(std::string_view bytes);

// Strict about alphabet, length and fill; line ends ("\r", "\n") are skipped. An error names
// the offset of the first offending input byte: "illegal base64 data at input byte N".
zuv::Result<std::string> Decode(std::string_view text);

}  // namespace pqv::base64
