/*
 * Turns one key's value list into a flat byte string and back. Serialize writes the header, the
 * count, then each value's name, type and data, each length given before its bytes. Parse walks
 * the same order with Reader, whose methods return false rather than read past the end, and turns
 * any shortfall, bad count or leftover bytes into an error prefixed "corrupt registry values
 * file".
 */
#include "host/registry_format.h"

#include <cstdint>

namespace host::registry::format {

namespace {

// Magic, then a little-endian record count, then records of
// name length, name, type, data length, data (lengths and type little-endian 32-bit).
constexpr std::string_view kMagic{"ZUVREG1\n", 8};
// Every record has three 32-bit fields (name length, type, data length), so even one with an empty
// name and empty data takes 4 + 4 + 4 = 12 bytes.
constexpr size_t kSmallestRecord = 12;

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void PutU32(std::string& out, uint32_t n) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(n >> shift));
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool U32(uint32_t& n) {
        if (rest_.size() < 4) return false;
        n = 0;
        // Reads byte 3 down to byte 0, so the first byte in the input ends up least significant,
        // matching PutU32.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(rest_[i]);
        rest_.remove_prefix(4);
        return true;
    }
    bool Bytes(std::string& out) {
        uint32_t size = 0;
        // The length is checked against what is left after its own four bytes, so a declared size
        // past the end fails instead of reading beyond it.
        if (!U32(size) || size > rest_.size()) return false;
        out.assign(rest_.substr(0, size));
        rest_.remove_prefix(size);
        return true;
    }
    bool Skip(std::string_view expected) {
        // substr stops at the end of the input, so input shorter than the header compares unequal
        // and fails.
        if (rest_.substr(0, expected.size()) != expected) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    size_t left() const { return rest_.size(); }

private:
    std::string_view rest_;
};

zuv::Error Corrupt(const std::string& what) {
    return zuv::Error("corrupt registry values file: " + what);
}

}  // namespace

std::string Serialize(const ValueList& values) {
    std::string out(kMagic);
    PutU32(out, static_cast<uint32_t>(values.size()));
    for (const auto& [name, value] : values) {
        PutU32(out, static_cast<uint32_t>(name.size()));
        out += name;
        PutU32(out, static_cast<uint32_t>(value.type));
        PutU32(out, static_cast<uint32_t>(value.data.size()));
        out += value.data;
    }
    return out;
}

zuv::Result<ValueList> Parse(std::string_view bytes) {
    Reader in(bytes);
    uint32_t count = 0;
    if (!in.Skip(kMagic)) return Corrupt("bad header");
    // A count that could not fit in the remaining bytes is refused before reserve, so a damaged
    // count cannot request a huge allocation: 30 bytes left allow at most 30 / 12 = 2 records.
    if (!in.U32(count) || count > in.left() / kSmallestRecord) return Corrupt("bad value count");
    ValueList values;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t type = 0;
        Value value;
        if (!in.Bytes(name) || !in.U32(type) || !in.Bytes(value.data)) {
            return Corrupt("value " + std::to_string(i) + " is cut short");
        }
        // The type is kept as read, even a number that is not a listed ValueType, so it is written
        // back unchanged by Serialize.
        value.type = static_cast<ValueType>(type);
        values.emplace_back(std::move(name), std::move(value));
    }
    // Bytes after the last counted record mean the count and the records disagree.
    if (in.left() != 0) return Corrupt("trailing bytes");
    return values;
}

}  // namespace host::registry::format
