/*
 * Converts between reg.exe's text forms of registry values and the stored Value. ParseType and
 * TypeName map type names through one table, ParseData turns /d text into a Value according to its
 * type, and FormatData renders stored data for query output. FormatData reads DWORD and QWORD data
 * as little-endian numbers only when the size fits the type, and shows anything that is neither a
 * readable number nor a string type as hex.
 */
#include "reg_data.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "host/ascii.h"
#include "zuvcrypto/hex.h"

namespace zuvhost {

using host::registry::Value;
using host::registry::ValueType;

namespace {

// Both directions search this table linearly. Types missing from it print as REG_UNKNOWN_ followed
// by their number, but they cannot be parsed.
constexpr std::array<std::pair<ValueType, std::string_view>, 7> kTypes{{
    {ValueType::Sz, "REG_SZ"},
    {ValueType::ExpandSz, "REG_EXPAND_SZ"},
    {ValueType::Binary, "REG_BINARY"},
    {ValueType::Dword, "REG_DWORD"},
    {ValueType::MultiSz, "REG_MULTI_SZ"},
    {ValueType::Qword, "REG_QWORD"},
    {ValueType::None, "REG_NONE"},
}};

constexpr char kHex[] = "0123456789ABCDEF";

// Decimal, or hexadecimal after "0x"; the whole text must be the number.
template <class Number>
zuv::Result<Number> ParseNumber(std::string_view text) {
    int base = 10;
    // The size test keeps a bare "0x" as decimal text, which then fails at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    Number number{};
    // from_chars accepts no '+', and it reports out-of-range input instead of wrapping: 4294967296
    // as a DWORD is an error, not 0.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return zuv::Error("Specify a valid numeric value for '/d'.");
    }
    return number;
}

zuv::Result<std::string> ParseHex(std::string_view text) {
    // Odd length is checked first, so for "ABC" this message is given rather than HexDecode's
    // failure.
    if (text.size() % 2 != 0) return zuv::Error("Specify an even number of hex digits for '/d'.");
    auto bytes = zuvcrypto::HexDecode(text);
    if (!bytes.ok()) return zuv::Error("Specify hex digits for '/d'.");
    return bytes;
}

// Splitting a\0b\0 at \0 gives "a", "b" and "": a trailing separator leaves an empty last part,
// and empty text gives no parts at all.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    for (;;) {
        size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

// Bytes are read from last to first, so 01 02 00 00 gives 0x201.
uint64_t LittleEndian(std::string_view bytes) {
    uint64_t number = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        number = (number << 8) | static_cast<unsigned char>(bytes[i]);
    return number;
}

}  // namespace

std::string TypeName(ValueType type) {
    for (const auto& [known, name] : kTypes) {
        if (known == type) return std::string(name);
    }
    return "REG_UNKNOWN_" + std::to_string(static_cast<uint32_t>(type));
}

zuv::Result<ValueType> ParseType(std::string_view name) {
    // Case is ignored by upper-casing the input before comparing it with the table.
    std::string upper = host::ascii::Upper(name);
    for (const auto& [type, known] : kTypes) {
        if (known == upper) return type;
    }
    return zuv::Error("Invalid value type: " + std::string(name));
}

zuv::Result<Value> ParseData(ValueType type, std::string_view data, std::string_view separator) {
    switch (type) {
        case ValueType::Dword: {
            auto number = ParseNumber<uint32_t>(data);
            if (!number.ok()) return number.error();
            return Value::Dword(*number);
        }
        case ValueType::Qword: {
            auto number = ParseNumber<uint64_t>(data);
            if (!number.ok()) return number.error();
            return Value::Qword(*number);
        }
        case ValueType::Binary: {
            auto bytes = ParseHex(data);
            if (!bytes.ok()) return bytes.error();
            return Value::Binary(std::move(*bytes));
        }
        case ValueType::MultiSz:
            if (separator.empty()) return zuv::Error("Specify a separator for '/s'.");
            return Value::MultiString(Split(data, separator));
        default:
            // Every other type, including REG_EXPAND_SZ and REG_NONE, keeps the /d text as a
            // string tagged with the given type.
            return Value::String(std::string(data), type);
    }
}

std::string FormatData(const Value& value) {
    const std::string& data = value.data;
    // A DWORD or QWORD whose data has any other size falls through to the hex dump.
    bool sized = (value.type == ValueType::Dword && data.size() == 4) ||
                 (value.type == ValueType::Qword && data.size() == 8);
    if (sized) {
        // 24 bytes hold "0x", up to 16 hex digits and the terminator.
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx",
                      static_cast<unsigned long long>(LittleEndian(data)));
        return text;
    }
    if (value.type == ValueType::Sz || value.type == ValueType::ExpandSz) return data;
    if (value.type == ValueType::MultiSz) {
        std::string out;
        // Each NUL byte is shown as the two characters \0, so the terminators between strings
        // appear too.
        for (char c : data) out += c == '\0' ? std::string("\\0") : std::string(1, c);
        return out;
    }
    // Binary, REG_NONE and unknown types are shown as two upper-case digits per byte with no
    // separators; empty data gives an empty column.
    std::string hex;
    for (unsigned char c : data) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

}  // namespace zuvhost
