/*
 * Wraps libcurl's URL API. Parse builds a handle that Free releases, the getters copy parts out
 * through Part, and the setters change the host or the query in place. SortedQuery splits a raw
 * query at each "&" and at the first "=", decodes both sides with Unescape, sorts the pairs stably
 * by name and encodes them again with signature::QueryEscape.
 */
#include "zuvhttp/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "signature/server_request.h"

namespace zuvhttp {

namespace {

std::string Part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* text = nullptr;
    // A part that is missing, such as an absent query, yields an empty string, the same as an
    // empty part.
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return "";
    std::string out = text;
    curl_free(text);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Example: "a%2Fb+c" gives "a/b c". A "%" not followed by two hex digits makes the whole component
// fail.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::string SortedQuery(std::string_view raw_query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!raw_query.empty()) {
        // When there is no "&", find returns npos and min turns it into the end of the text.
        size_t end = std::min(raw_query.find('&'), raw_query.size());
        std::string_view pair = raw_query.substr(0, end);
        raw_query.remove_prefix(std::min(end + 1, raw_query.size()));
        // Empty pairs, from "&&" or a trailing "&", are skipped.
        if (pair.empty()) continue;
        size_t equals = std::min(pair.find('='), pair.size());
        auto name = Unescape(pair.substr(0, equals));
        // A pair without "=" gets an empty value, so "flag" becomes "flag=".
        auto value = Unescape(pair.substr(std::min(equals + 1, pair.size())));
        if (name && value) pairs.emplace_back(std::move(*name), std::move(*value));
    }
    // Example: "b=2&a=1&b=0" gives "a=1&b=2&b=0".
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        out += signature::QueryEscape(name) + "=" + signature::QueryEscape(value);
    }
    return out;
}

void Url::Free::operator()(CURLU* url) const { curl_url_cleanup(url); }

zuv::Result<Url> Url::Parse(std::string_view text) {
    Url url(curl_url());
    if (!url.url_) return zuv::Error("out of memory");
    CURLUcode code = curl_url_set(url.url_.get(), CURLUPART_URL, std::string(text).c_str(), 0);
    if (code != CURLUE_OK) {
        return zuv::Error("parse \"" + std::string(text) + "\": " + curl_url_strerror(code));
    }
    return url;
}

std::string Url::Host() const { return Part(url_.get(), CURLUPART_HOST); }
std::string Url::Port() const { return Part(url_.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT); }
std::string Url::Path() const { return Part(url_.get(), CURLUPART_PATH); }
std::string Url::Query() const { return Part(url_.get(), CURLUPART_QUERY); }
std::string Url::Text() const { return Part(url_.get(), CURLUPART_URL); }

void Url::SetHost(const std::string& host) {
    curl_url_set(url_.get(), CURLUPART_HOST, host.c_str(), 0);
}

void Url::SetQuery(const std::string& raw_query) {
    // An empty query removes the query, so Text then has no "?".
    curl_url_set(url_.get(), CURLUPART_QUERY, raw_query.empty() ? nullptr : raw_query.c_str(), 0);
}

}  // namespace zuvhttp
