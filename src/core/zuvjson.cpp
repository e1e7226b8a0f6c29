/*
 * Parses JSON with nlohmann::json under an 8 MiB cap. Parse and detail::Decode both go through
 * DecodeWith and differ only in the parser callback, which rewrites numbers.
 */
#include "core/zuvjson.h"

#include <string>

#include "core/zuvlog.h"

namespace zuvjson {

namespace {

constexpr std::size_t kLoggedPrefix = 256;

using Callback = nlohmann::json::parser_callback_t;

zuv::Error DecodeWith(std::string_view bytes, nlohmann::json& destination,
                      const Callback& callback) {
    if (bytes.size() > kMaxSize) {
        zuvlog::PrintlnError(
            "Parse maximum limit exceeded:" + std::string(bytes.substr(0, kLoggedPrefix)) + "...");
        return zuv::Error("maximum limit exceeded");
    }
    try {
        // destination is assigned only after parse returns, so a thrown parse error leaves it
        // unchanged.
        destination = nlohmann::json::parse(bytes, callback);
    } catch (const nlohmann::json::exception& e) {
        return zuv::Error(e.what());
    }
    return {};
}

}  // namespace

zuv::Error Parse(std::string_view bytes, nlohmann::json& destination) {
    Callback numbers_as_doubles = [](int, nlohmann::json::parse_event_t event,
                                     nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::value && parsed.is_number()) {
            // Every number value, nested ones included, is replaced by its double, so 3 becomes
            // 3.0; returning true keeps the value.
            parsed = parsed.get<double>();
        }
        return true;
    };
    return DecodeWith(bytes, destination, numbers_as_doubles);
}

zuv::Error detail::Decode(std::string_view bytes, nlohmann::json& value) {
    return DecodeWith(bytes, value, nullptr);
}

}  // namespace zuvjson
