#include "api/request_data.h"

#include <charconv>
#include <cstdio>

#include "core/zuvjson.h"

namespace api {

nlohmann::json getRequestData(const httplib::Request& request) {
    nlohmann::json parameters = nlohmann::json::object();
    if (request.method == "GET") {
        for (const auto& [name, value] : request.params) {
            // The multimap keeps the values of one name in arrival order: the first one wins.
            if (!parameters.contains(name)) parameters[name] = value;
        }
    } else if (request.method == "POST") {
        nlohmann::json body;
        zuv::Error error = zuvjson::Parse(request.body, body);
        if (error) {
            std::printf("%s\n", error.message().c_str());
        } else if (body.is_object()) {
            parameters = std::move(body);
        } else {
            std::printf("request body is not a JSON object\n");
        }
    }
    return parameters;
}

std::optional<int64_t> ParseTimestamp(const std::string& text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // One sign, '+' or '-', may lead; from_chars itself takes only '-'.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin == end || *begin == '-') return std::nullopt;
    }
    int64_t value = 0;
    auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace api
