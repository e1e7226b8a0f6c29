// The JSON reader for request bodies and server answers, with the agent's size limit.
//
//   nlohmann::json body;                       // generic: every number becomes a double
//   zuv::Error error = zuvjson::Parse(bytes, body);
//   Answer answer;                             // typed: through the caller's from_json
//   error = zuvjson::Parse(bytes, answer);
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace zuvjson {

inline constexpr std::size_t kMaxSize = 8388608;

// Decodes into a generic value. JSON numbers become doubles, as the signed text forms of the
// local API expect. Input over kMaxSize bytes is logged and refused ("maximum limit exceeded");
// on any error the destination is left as it was.
zuv::Error Parse(std::string_view bytes, nlohmann::json& destination);

namespace detail {
// The size check and the decoding, with numbers kept as integers where they are whole.
zuv::Error Decode(std::string_view bytes, nlohmann::json& value);
}  // namespace detail

// Decodes into a caller's record through its from_json. Members the record does not read are
// ignored; a value of the wrong kind is an error. The destination changes only on success.
template <class T>
zuv::Error Parse(std::string_view bytes, T& destination) {
    nlohmann::json value;
    if (auto error = detail::Decode(bytes, value)) return error;
    try {
        T decoded = value.get<T>();
        destination = std::move(decoded);
    } catch (const nlohmann::json::exception& e) {
        return zuv::Error(e.what());
    }
    return {};
}

}  // namespace zuvjson
