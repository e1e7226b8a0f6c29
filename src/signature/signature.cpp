#include "signature/signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/zuvlog.h"
#include "zuvcrypto/hex.h"

namespace signature {

std::string GenerateWithKey(std::string_view text, std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    // A non-null key pointer even for an empty key: OpenSSL takes null as "no key given".
    static const unsigned char kNoKey = 0;
    const void* key_bytes = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
    if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest,
             &size) == nullptr) {
        // Not expected to happen; the zero digest still yields a signature, which peers refuse.
        zuvlog::PrintlnDebug("HMAC-SHA256 failed");
        size = 32;
    }
    return zuvcrypto::HexEncode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

bool Equal(std::string_view expected, std::string_view received) {
    return expected.size() == received.size() &&
           CRYPTO_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

}  // namespace signature
