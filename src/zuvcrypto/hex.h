// Hexadecimal text, the form in which keys' products (signatures, nonces, cipher texts) travel.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zuvcrypto {

// Two lower-case digits per byte.
std::string HexEncode(std::string_view bytes);

// Accepts upper- and lower-case digits; an odd length or any other character is an error.
zuv::Result<std::string> HexDecode(std::string_view text);

}  // namespace zuvcrypto
