// The library's cipher: AES-256-GCM with a fresh random 96-bit nonce per message.
// Cipher text layout: nonce (12 bytes) || encrypted bytes (as many as the plain text) || tag (16).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pqvlib/keystore.h"

namespace pqvlib {

inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;
inline constexpr size_t kOverhead = kNonceSize + kTagSize;

enum class CipherStatus { Ok, Failed, Unauthentic };

// Encrypts `plain_size` bytes into `out`, which holds at least plain_size + kOverhead bytes.
CipherStatus Seal(const Key& key, const unsigned char* plain, size_t plain_size,
                  unsigned char* out);

// Decrypts and authenticates `cipher_size` (at least kOverhead) bytes into `out`, which holds at
// least cipher_size - kOverhead bytes. On any failure `out` is wiped.
CipherStatus Open(const Key& key, const unsigned char* cipher, size_t cipher_size,
                  unsigned char* out);

}  // namespace pqvlib
