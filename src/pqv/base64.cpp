/*
 * Base64 text conversion built on OpenSSL's block functions. Encode passes straight through to
 * EVP_EncodeBlock. Decode first drops line ends and checks alphabet, fill and length itself, so an
 * error can name the input offset; only then does it call EVP_DecodeBlock and trim the zero bytes
 * that stand for fill.
 */
#include "pqv/base64.h"

#include <openssl/evp.h>

#include <vector>

namespace pqv::base64 {
namespace {

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

zuv::Error IllegalAt(size_t offset) {
    return zuv::Error("illegal base64 data at input byte " + std::to_string(offset));
}

}  // namespace

std::string Encode(std::string_view bytes) {
    // Four characters for every started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes: 5 bytes give 8 + 1.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(size));
    return text;
}

zuv::Result<std::string> Decode(std::string_view text) {
    // The characters that count, each with its offset in the input for error texts.
    std::string digits;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < text.size(); ++i) {
        // The offsets kept alongside still point into the original text, line ends included.
        if (text[i] == '\r' || text[i] == '\n') continue;
        digits += text[i];
        offsets.push_back(i);
    }
    size_t fill = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        // '=' counts as fill only at position 2 or 3 of the final quad of correctly sized input.
        // Once fill has started, any later character is illegal: "QQ==" has fill 2, but "QQ=A"
        // fails at offset 3.
        bool in_last_quad = i + 4 >= digits.size() && digits.size() % 4 == 0;
        if (digits[i] == '=' && in_last_quad && (i % 4) >= 2) {
            ++fill;
        } else if (fill > 0 || !InAlphabet(digits[i])) {
            return IllegalAt(offsets[i]);
        }
    }
    // Input that is too short or too long is reported at the end of the input. An earlier '=' in
    // such input has already failed at its own offset.
    if (digits.size() % 4 != 0) return IllegalAt(text.size());
    std::string bytes(digits.size() / 4 * 3, '\0');
    int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(digits.data()),
                               static_cast<int>(digits.size()));
    if (size < 0) return zuv::Error("illegal base64 data");
    // EVP_DecodeBlock counts the fill characters as zero bytes.
    bytes.resize(static_cast<size_t>(size) - fill);
    return bytes;
}

}  // namespace pqv::base64
