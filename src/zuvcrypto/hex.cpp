/*
 * Converts bytes to and from hexadecimal text. Encoding maps each byte's high and low four bits to
 * one digit each. Decoding reads the text two characters at a time and joins their values back
 * into one byte.
 */
#include "zuvcrypto/hex.h"

namespace zuvcrypto {

namespace {

constexpr std::string_view kDigits = "0123456789abcdef";

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string HexEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0f];
    }
    return out;
}

zuv::Result<std::string> HexDecode(std::string_view text) {
    if (text.size() % 2 != 0) return zuv::Error("encoding/hex: odd length hex string");
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = DigitValue(text[i]);
        int low = DigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            // The offset names the first bad character of the pair: "0g" reports 1 and "g0"
            // reports 0.
            size_t at = high < 0 ? i : i + 1;
            return zuv::Error("encoding/hex: invalid byte at offset " + std::to_string(at));
        }
        // For example, "4F" gives 4 << 4 | 15, which is 0x4f.
        out += static_cast<char>(high << 4 | low);
    }
    return out;
}

}  // namespace zuvcrypto
