#include "core/textform.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace textform {

std::string Float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char buffer[64];
    // The shortest round-trip digits in scientific form give the decimal exponent.
    // Both forms are the shortest that read back to the same double (the buffer always fits).
    auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, scientific.ptr);
    int exponent = std::atoi(text.c_str() + text.find('e') + 1);
    if (exponent < -4 || exponent >= 6) return text;
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, fixed.ptr);
}

std::string Of(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string:
            return value.get_ref<const std::string&>();
        case nlohmann::json::value_t::boolean:
            return Of(value.get<bool>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            // Every JSON number is read as a double, as the peers that sign them do.
            return Float(value.get<double>());
        case nlohmann::json::value_t::array: {
            std::string out = "[";
            for (size_t i = 0; i < value.size(); ++i) {
                if (i > 0) out += ' ';
                out += Of(value[i]);
            }
            return out + "]";
        }
        case nlohmann::json::value_t::object: {
            // Object members are kept sorted by key bytes.
            std::string out = "map[";
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ' ';
                first = false;
                out += key + ":" + Of(member);
            }
            return out + "]";
        }
        default:
            return "<nil>";
    }
}

}  // namespace textform
