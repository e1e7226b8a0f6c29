#include "api/reply.h"

namespace api {

std::string JsonText(const nlohmann::json& value) {
    // Invalid UTF-8 in a value must not stop the answer: it is replaced, not thrown.
    std::string dumped = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size());
    for (size_t i = 0; i < dumped.size(); ++i) {
        char c = dumped[i];
        // Outside strings these bytes cannot occur in JSON, so escaping them everywhere is safe.
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < dumped.size() && dumped[i + 1] == '\x80' &&
                   (dumped[i + 2] == '\xA8' || dumped[i + 2] == '\xA9')) {
            out += dumped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void ReplyJson(httplib::Response& response, int status, const nlohmann::json& value) {
    response.status = status;
    response.set_content(JsonText(value), "application/json; charset=utf-8");
}

}  // namespace api
