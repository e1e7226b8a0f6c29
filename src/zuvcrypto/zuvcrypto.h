// AES-GCM for script payloads and results. Every value travels as hexadecimal text; the cipher
// text is the sealed bytes followed by the 16-byte tag. Failures never reach the caller as
// errors: they are logged and the result is empty, which a caller cannot tell from the
// decryption of an empty text.
#pragma once

#include <string>
#include <string_view>

namespace zuvcrypto {

// 12 bytes from the system's secure random source, as 24 lower-case hex digits.
std::string GetNonce();

// The key's length picks the cipher: 16, 24 or 32 bytes for AES-128, -192 or -256. The nonce
// must decode to 12 bytes; hex input may use either case. Output hex is lower-case.
std::string Encrypt(std::string_view plain, std::string_view key, std::string_view nonce_hex);
std::string Decrypt(std::string_view cipher_hex, std::string_view key, std::string_view nonce_hex);

}  // namespace zuvcrypto
