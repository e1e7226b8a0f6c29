/*
 * Converts UTF-8 to NUL-terminated UTF-16 for Windows calls. Convert validates and transcodes each
 * sequence, and UTF16FromString prints the outcome and turns any error into an empty string.
 */
#include "core/zuvcall.h"

#include <cstdio>

#include "base/result.h"

namespace zuvcall {

namespace {

// The length of the sequence that a lead byte starts; 0 for a byte that cannot lead.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // Lead bit patterns: 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4, while continuation
    // bytes and 0xF8 and above give 0.
    if (lead >> 5 == 0x6) return 2;
    if (lead >> 4 == 0xe) return 3;
    if (lead >> 3 == 0x1e) return 4;
    return 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
zuv::Result<std::u16string> Convert(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return zuv::Error("invalid argument");
    const zuv::Error invalid("invalid UTF-8 text");
    std::u16string out;
    out.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length = SequenceLength(lead);
        if (length == 0 || i + length > text.size()) return invalid;
        // The mask keeps the lead's payload bits: 0x7f >> 2 is 0x1f for 2 bytes, 0x0f for 3 and
        // 0x07 for 4.
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if (next >> 6 != 0x2) return invalid;
            code = code << 6 | (next & 0x3f);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Overlong forms fail the per-length minimum: C0 80 decodes to 0, which is below 0x80.
        if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return invalid;
        }
        if (code < 0x10000) {
            out += static_cast<char16_t>(code);
        } else {
            code -= 0x10000;
            // For example, U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D and then 0xDE00.
            out += static_cast<char16_t>(0xd800 + (code >> 10));
            out += static_cast<char16_t>(0xdc00 + (code & 0x3ff));
        }
        i += length;
    }
    out += u'\0';
    return out;
}

}  // namespace

std::u16string UTF16FromString(std::string_view text) {
    auto converted = Convert(text);
    std::printf("%s\n", converted.error().Text().c_str());
    std::fflush(stdout);
    // On failure the result is empty, without even the terminating NUL.
    return converted.ok() ? std::move(*converted) : std::u16string();
}

}  // namespace zuvcall
