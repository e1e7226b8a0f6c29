// HMAC-SHA256 in lower-case hex, computed apart from the agent's own signing code, so tests check
// the agent's signatures against an independent reference.
#pragma once

#include <openssl/hmac.h>

#include <string>

namespace testing_support {

inline std::string HmacSha256Hex(const std::string& key, const std::string& text) {
    unsigned char digest[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

}  // namespace testing_support
