// ASCII-only case mapping: Windows names that the host layer compares (registry keys, values,
// account and domain names) are ASCII in this system, and ASCII mapping cannot depend on a locale.
#pragma once

#include <string>
#include <string_view>

namespace host::ascii {

inline std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

inline std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace host::ascii
