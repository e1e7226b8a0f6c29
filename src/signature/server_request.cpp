/*
 * Builds the identity text that is signed, the matching query string, and the millisecond time
 * stamp that both share.
 */
#include "signature/server_request.h"

#include <chrono>

namespace signature {

namespace {

bool StaysUnescaped(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

std::int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string IdentityText(const sys::SystemData& data, std::int64_t timestamp) {
    // No separators: ProjectId "p", ServiceType "s", Sid "d", an empty Subtype and time 1700 give
    // "psd1700".
    return data.ProjectId + data.ServiceType + data.Sid + data.LXNData.Subtype +
           std::to_string(timestamp);
}

std::string IdentityQuery(const sys::SystemData& data, std::int64_t timestamp) {
    // The service type and subtype are plain words and go in as they are, as the server expects.
    return "sid=" + QueryEscape(data.Sid) + "&timestamp=" + QueryEscape(std::to_string(timestamp)) +
           "&service=" + data.ServiceType + "&subtype=" + data.LXNData.Subtype;
}

std::string QueryEscape(std::string_view text) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Escapes byte by byte, so a multi-byte UTF-8 character becomes several %XX groups; "a b/c"
    // gives "a+b%2Fc".
    for (unsigned char c : text) {
        if (StaysUnescaped(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High nibble first, then low nibble: byte 0x2F gives "2" then "F".
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0f];
        }
    }
    return out;
}

}  // namespace signature
