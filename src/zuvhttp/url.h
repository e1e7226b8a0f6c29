// URLs as libcurl reads them, for the pieces the client changes or looks at.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

typedef struct Curl_URL CURLU;

namespace zuvhttp {

class Url {
public:
    static zuv::Result<Url> Parse(std::string_view text);

    std::string Host() const;  // IPv6 addresses in brackets
    std::string Port() const;  // the scheme's default when the URL names none
    std::string Path() const;
    std::string Query() const;  // raw, without "?"; empty when there is none
    std::string Text() const;

    void SetHost(const std::string& host);
    void SetQuery(const std::string& raw_query);

private:
    struct Free {
        void operator()(CURLU* url) const;
    };
    explicit Url(CURLU* url) : url_(url) {}
    std::unique_ptr<CURLU, Free> url_;
};

// A raw query's parameters decoded ("+" and "%XX") and encoded again as query components, sorted
// by name (values of one name keep their order); pairs that do not decode are dropped.
std::string SortedQuery(std::string_view raw_query);

}  // namespace zuvhttp
