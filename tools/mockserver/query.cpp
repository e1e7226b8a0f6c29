/*
 * Splits a request's query into name and value pairs, percent-decoded, in the order the client
 * wrote them. QueryOf cuts the raw query out of the target, ParseQuery splits and decodes it, and
 * FirstValue picks a name's earliest value from the result.
 */
#include "query.h"

namespace mockserver {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A malformed escape stays as written: the log should show what the client sent.
std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "a+b" decodes to "a b"; a literal plus only survives when written as "%2B".
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            // The two hex digits form one byte, high digit first: "%4a" gives 4*16+10 = 74.
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string_view QueryOf(std::string_view target) {
    size_t mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

QueryParams ParseQuery(std::string_view query) {
    QueryParams params;
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        // Empty pieces from "a=1&&b=2" or a trailing "&" add no pair.
        if (pair.empty()) continue;
        size_t equals = pair.find('=');
        std::string_view name = pair.substr(0, equals);
        std::string_view value =
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        params.emplace_back(Decode(name), Decode(value));
    }
    return params;
}

// Linear scan, so with "a=1&a=2" the answer is "1".
const std::string* FirstValue(const QueryParams& params, std::string_view name) {
    for (const auto& [key, value] : params) {
        if (key == name) return &value;
    }
    return nullptr;
}

}  // namespace mockserver
