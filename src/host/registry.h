// The registry of the machine the agent runs on. On Linux it is emulated under the host root:
// keys and value names are case-insensitive and case-preserving, values are typed, writes are
// atomic and safe against writers in other processes, and a watch on a key wakes on changes in
// that key only (its values, or a subkey added or removed), not on changes deeper down.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace host::registry {

enum class Root { LocalMachine, CurrentUser, Users };

enum class ValueType : uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    MultiSz = 7,
    Qword = 11,
};

// A typed value. `data` holds the payload: UTF-8 text for Sz/ExpandSz, the bytes for Binary,
// little-endian 4 or 8 bytes for Dword/Qword, texts separated by NUL bytes for MultiSz.
struct Value {
    ValueType type = ValueType::None;
    std::string data;

    static Value String(std::string text, ValueType type = ValueType::Sz);
    static Value Dword(uint32_t number);
    static Value Qword(uint64_t number);
    static Value MultiString(const std::vector<std::string>& texts);
    static Value Binary(std::string bytes);
};

// Parses "HKLM", "HKEY_LOCAL_MACHINE", "HKCU", "HKEY_CURRENT_USER", "HKU", "HKEY_USERS"
// (any letter case).
zuv::Result<Root> ParseRoot(std::string_view name);

class Key {
public:
    // Opens an existing key; a missing key fails with an error of kind NotFound.
    static zuv::Result<Key> Open(Root root, std::string_view path);
    // Opens the key, creating it and its missing parents.
    static zuv::Result<Key> Create(Root root, std::string_view path);

    // The value as text: Sz or ExpandSz only; another type is an error ("unexpected type").
    zuv::Result<std::string> GetString(std::string_view name) const;
    // A Dword value only.
    zuv::Result<uint32_t> GetDword(std::string_view name) const;
    // Any type; the empty name is the key's default value.
    zuv::Result<Value> GetValue(std::string_view name) const;
    zuv::Error SetValue(std::string_view name, const Value& value) const;
    zuv::Error DeleteValue(std::string_view name) const;

    // Values in the order they were first written, with their stored names.
    zuv::Result<std::vector<std::pair<std::string, Value>>> Values() const;
    // Names of the direct subkeys, as stored, sorted case-insensitively.
    zuv::Result<std::vector<std::string>> SubKeyNames() const;

    Root root() const { return root_; }
    // The key's path below its root, in the letter case it was stored with (read from the
    // store at each call: opening a key costs only a look at its directory).
    std::string path() const;

private:
    friend class Watch;
    Key(Root root, std::string path, std::filesystem::path dir)
        : root_(root), path_(std::move(path)), dir_(std::move(dir)) {}
    Root root_;
    std::string path_;           // as the caller wrote it
    std::filesystem::path dir_;  // where the key lives on this host
};

// Deletes a key with all its subkeys and values. A missing key fails with kind NotFound.
zuv::Error DeleteKey(Root root, std::string_view path);

// A change watch on one key (the Windows notify semantics without a subtree: a value set or
// deleted in the key, or a direct subkey added or removed). Armed when made: a change after
// Watch() returns and before WaitForChange() is not lost.
class Watch {
public:
    static zuv::Result<Watch> Start(const Key& key);
    Watch(Watch&&) noexcept;
    Watch& operator=(Watch&&) noexcept;
    ~Watch();

    // Blocks until a change or the time limit. Result true on a change, false on time-out.
    zuv::Result<bool> WaitForChange(std::chrono::milliseconds limit);

private:
    struct State;
    explicit Watch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace host::registry
