/*
 * Registry keys and values kept by the store and values layers. Key::Open and Key::Create resolve
 * a key's directory through store::Find, with Create allowed to make it. Each value operation
 * loads or updates that directory's list through values::Load and values::Update, so the Key holds
 * no values between calls. Value names are matched by their store::FoldName form, and the Value
 * factories build the data bytes that CheckValue and the typed getters expect.
 */
#include "host/registry.h"

#include <algorithm>

#include "host/registry_store.h"
#include "host/registry_values.h"

namespace host::registry {

using format::ValueList;

namespace {

// Windows limits a value name to 16,383 characters.
constexpr size_t kMaxValueName = 16383;

// Lowest byte first: Dword(0x01020304) holds the bytes 04 03 02 01.
std::string LittleEndian(uint64_t number, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(number >> (8 * i)));
    return out;
}

// Works on a list that may be changed (writers) or not (readers).
template <class List>
auto FindValue(List& values, std::string_view name) {
    // Returns the first entry whose folded name equals the query's folded form, or end() when none
    // does.
    std::string folded = store::FoldName(name);
    return std::find_if(values.begin(), values.end(),
                        [&](const auto& entry) { return store::FoldName(entry.first) == folded; });
}

zuv::Error ValueNotFound(std::string_view name) {
    return zuv::Error("registry value not found: " + std::string(name), zuv::ErrorKind::NotFound);
}

zuv::Error CheckValue(std::string_view name, const Value& value) {
    // The limit counts bytes of the name, not characters.
    if (name.size() > kMaxValueName) return zuv::Error("registry value name too long");
    // Only Dword and Qword have a fixed size; other types take data of any length.
    size_t fixed = value.type == ValueType::Dword ? 4 : value.type == ValueType::Qword ? 8 : 0;
    if (fixed != 0 && value.data.size() != fixed) {
        return zuv::Error("registry value " + std::string(name) + ": wrong data size for its type");
    }
    return {};
}

}  // namespace

Value Value::String(std::string text, ValueType type) { return Value{type, std::move(text)}; }

Value Value::Dword(uint32_t number) { return Value{ValueType::Dword, LittleEndian(number, 4)}; }

Value Value::Qword(uint64_t number) { return Value{ValueType::Qword, LittleEndian(number, 8)}; }

Value Value::MultiString(const std::vector<std::string>& texts) {
    Value value{ValueType::MultiSz, {}};
    for (size_t i = 0; i < texts.size(); ++i) {
        // Strings are joined with one NUL between them and no terminator: {"a", "b"} gives "a\0b",
        // and an empty list gives empty data.
        if (i > 0) value.data.push_back('\0');
        value.data += texts[i];
    }
    return value;
}

Value Value::Binary(std::string bytes) { return Value{ValueType::Binary, std::move(bytes)}; }

zuv::Result<Root> ParseRoot(std::string_view name) {
    std::string folded = store::FoldName(name);
    if (folded == "hklm" || folded == "hkey_local_machine") return Root::LocalMachine;
    if (folded == "hkcu" || folded == "hkey_current_user") return Root::CurrentUser;
    if (folded == "hku" || folded == "hkey_users") return Root::Users;
    return zuv::Error("unknown registry root: " + std::string(name));
}

zuv::Result<Key> Key::Open(Root root, std::string_view path) {
    auto dir = store::Find(root, path, false);
    if (!dir.ok()) return dir.error();
    return Key(root, std::string(path), std::move(*dir));
}

zuv::Result<Key> Key::Create(Root root, std::string_view path) {
    auto dir = store::Find(root, path, true);
    if (!dir.ok()) return dir.error();
    return Key(root, std::string(path), std::move(*dir));
}

std::string Key::path() const { return store::StoredPath(root_, path_); }

zuv::Result<Value> Key::GetValue(std::string_view name) const {
    auto values = values::Load(dir_);
    if (!values.ok()) return values.error();
    auto it = FindValue(**values, name);
    if (it == (*values)->end()) return ValueNotFound(name);
    return it->second;
}

zuv::Result<std::string> Key::GetString(std::string_view name) const {
    auto value = GetValue(name);
    if (!value.ok()) return value.error();
    // ExpandSz data is returned as stored, with its variables not expanded.
    if (value->type != ValueType::Sz && value->type != ValueType::ExpandSz) {
        return zuv::Error("unexpected type");
    }
    return std::move(value->data);
}

zuv::Result<uint32_t> Key::GetDword(std::string_view name) const {
    auto value = GetValue(name);
    if (!value.ok()) return value.error();
    if (value->type != ValueType::Dword || value->data.size() != 4) {
        return zuv::Error("unexpected type");
    }
    uint32_t number = 0;
    // Reads the bytes highest first, undoing the order LittleEndian wrote.
    for (int i = 3; i >= 0; --i)
        number = (number << 8) | static_cast<unsigned char>(value->data[i]);
    return number;
}

zuv::Error Key::SetValue(std::string_view name, const Value& value) const {
    // Checked before Update runs, so a value that fails CheckValue never reaches the list.
    if (auto error = CheckValue(name, value); error) return error;
    return values::Update(dir_, [&](ValueList& values) {
        // An existing value keeps its place and the letter case of its name.
        if (auto it = FindValue(values, name); it != values.end()) {
            it->second = value;
        } else {
            // A new value goes at the end, under its name as given.
            values.emplace_back(std::string(name), value);
        }
        return zuv::Error();
    });
}

zuv::Error Key::DeleteValue(std::string_view name) const {
    return values::Update(dir_, [&](ValueList& values) {
        auto it = FindValue(values, name);
        // A missing value gives NotFound through the callback's error.
        if (it == values.end()) return ValueNotFound(name);
        values.erase(it);
        return zuv::Error();
    });
}

zuv::Result<std::vector<std::pair<std::string, Value>>> Key::Values() const {
    auto values = values::Load(dir_);
    if (!values.ok()) return values.error();
    // Values come in stored order, their names in their stored letter case.
    return **values;
}

zuv::Result<std::vector<std::string>> Key::SubKeyNames() const { return store::SubKeyNames(dir_); }

zuv::Error DeleteKey(Root root, std::string_view path) {
    auto dir = store::Find(root, path, false);
    if (!dir.ok()) return dir.error();
    // The key is looked up first, so a missing path reports the store's error before the root
    // check.
    if (store::IsRootPath(path)) return zuv::Error("a registry root cannot be deleted");
    return store::RemoveKey(*dir);
}

}  // namespace host::registry
