// The default text form of a value, shared by log lines and by the signed text of requests:
// texts as they are, numbers in decimal (floats with the fewest digits that read back, in
// exponent form below 1e-4 and from 1e+06), flags as true/false, an error as its message,
// an absent value as <nil>, a list in square brackets, a map as map[k:v ...] sorted by key.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace textform {

std::string Float(double value);
std::string Of(const nlohmann::json& value);

inline std::string Of(std::string_view text) { return std::string(text); }
inline std::string Of(const std::string& text) { return text; }
inline std::string Of(const char* text) { return text != nullptr ? text : "<nil>"; }
inline std::string Of(bool flag) { return flag ? "true" : "false"; }
inline std::string Of(std::nullptr_t) { return "<nil>"; }
inline std::string Of(const zuv::Error& error) { return error.Text(); }
inline std::string Of(char c) { return std::string(1, c); }
template <std::integral T>
std::string Of(T number) {
    return std::to_string(number);
}
template <std::floating_point T>
std::string Of(T number) {
    return Float(static_cast<double>(number));
}

template <class T>
std::string Of(const std::optional<T>& value) {
    return value ? Of(*value) : "<nil>";
}

template <class T>
std::string Of(const std::vector<T>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ' ';
        out += Of(values[i]);
    }
    return out + "]";
}

template <class V>
std::string Of(const std::map<std::string, V>& values) {
    std::string out = "map[";
    bool first = true;
    for (const auto& [key, value] : values) {
        if (!first) out += ' ';
        first = false;
        out += key + ":" + Of(value);
    }
    return out + "]";
}

// Several values in their text forms, separated by blanks: "a b c".
template <class... Args>
std::string Joined(const Args&... args) {
    std::string out;
    bool first = true;
    ((out += (first ? "" : " ") + Of(args), first = false), ...);
    return out;
}

// The list form of several values: "[a b c]".
template <class... Args>
std::string List(const Args&... args) {
    return "[" + Joined(args...) + "]";
}

}  // namespace textform
