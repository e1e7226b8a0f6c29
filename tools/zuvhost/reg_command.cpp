// "zuvhost reg": reg.exe's add, query and delete over the emulated registry, with its messages
// and output. Where reg.exe would ask for confirmation, this tool refuses unless /f is given: it
// runs from scripts without a terminal.
#include <iostream>

#include "commands.h"
#include "host/ascii.h"
#include "reg_data.h"
#include "reg_options.h"

namespace zuvhost {

using host::registry::Key;
using host::registry::Value;

namespace {

using ValueList = std::vector<std::pair<std::string, Value>>;

// A not-found error gets reg.exe's fixed message; any other error prints its own text. The exit
// status is 1 either way.
int Fail(const zuv::Error& error) {
    if (error.IsNotFound()) {
        std::cerr << "ERROR: The system was unable to find the specified registry key or value.\n";
    } else {
        std::cerr << "ERROR: " << error.message() << '\n';
    }
    return 1;
}

int Refuse(std::string_view what) {
    std::cerr << "ERROR: " << what << " needs /f (zuvhost never prompts).\n";
    return 1;
}

int Done() {
    std::cout << "The operation completed successfully.\n";
    return 0;
}

// The default value is stored under the empty name and shown as "(Default)".
std::string DisplayName(const std::string& name) { return name.empty() ? "(Default)" : name; }

// A query line is a four-space indent, then name, type and data, each separated by four spaces.
void PrintValue(const std::string& name, const Value& value) {
    std::cout << "    " << DisplayName(name) << "    " << TypeName(value.type) << "    "
              << FormatData(value) << '\n';
}

// The values named `name` (one at most), or all when no name is given.
ValueList Select(const ValueList& values, const std::optional<std::string>& name) {
    if (!name) return values;
    ValueList selected;
    // Names compare case-insensitively in ASCII, so /v foo matches a stored Foo, and the stored
    // spelling is the one printed.
    for (const auto& entry : values) {
        if (host::ascii::Lower(entry.first) == host::ascii::Lower(*name)) selected.push_back(entry);
    }
    return selected;
}

// A key directly at the root has an empty path, so its children's paths get no leading backslash.
std::string ChildPath(const Key& key, const std::string& name) {
    return key.path().empty() ? name : key.path() + "\\" + name;
}

int Add(const RegOptions& options) {
    // Key::Create runs before the data is parsed or the overwrite check, so an add that later
    // fails or is refused returns only after this step. With no value name, creating the key is
    // the whole operation.
    auto key = Key::Create(options.root, options.path);
    if (!key.ok()) return Fail(key.error());
    if (!options.value_name) return Done();
    const std::string& name = *options.value_name;
    // A missing /d parses as empty text. For DWORD and QWORD that fails the number parse; for
    // strings it stores an empty string.
    auto value = ParseData(options.type, options.data.value_or(""), options.separator);
    if (!value.ok()) return Fail(zuv::Error("Invalid syntax. " + value.error().message()));
    // Only a successful GetValue counts as an existing value; any error from it lets the write go
    // ahead without /f.
    if (!options.force && key->GetValue(name).ok()) {
        return Refuse("Overwriting the existing value " + DisplayName(name));
    }
    if (auto error = key->SetValue(name, *value); error) return Fail(error);
    return Done();
}

// One key's block of a recursive query; counts the values printed.
zuv::Error QueryTree(const Key& key, const std::optional<std::string>& name, size_t& matches) {
    // The walk is depth-first: a key's block prints before any of its subkeys'. The first error
    // stops the walk, and the output already written stays.
    auto values = key.Values();
    if (!values.ok()) return values.error();
    ValueList selected = Select(*values, name);
    // With no name, every key gets a header even when it has no values. With a name, only keys
    // holding a match get one.
    if (!name || !selected.empty()) {
        std::cout << '\n' << FullKeyName(key.root(), key.path()) << '\n';
        for (const auto& [stored, value] : selected) PrintValue(stored, value);
    }
    // matches accumulates over the whole tree through the shared reference; the caller starts it
    // at 0.
    matches += selected.size();
    auto subkeys = key.SubKeyNames();
    if (!subkeys.ok()) return subkeys.error();
    for (const std::string& subkey : *subkeys) {
        // Each child is reopened from the root by its full path, built with ChildPath.
        auto child = Key::Open(key.root(), ChildPath(key, subkey));
        // A subkey deleted meanwhile is simply no longer there.
        if (!child.ok() && child.error().IsNotFound()) continue;
        if (!child.ok()) return child.error();
        if (auto error = QueryTree(*child, name, matches); error) return error;
    }
    return {};
}

int Query(const RegOptions& options) {
    auto key = Key::Open(options.root, options.path);
    if (!key.ok()) return Fail(key.error());
    const std::string full_name = FullKeyName(key->root(), key->path());
    // /s prints one block per key in the tree. The "End of search" summary appears only when a
    // value name was given.
    if (options.recurse) {
        size_t matches = 0;
        if (auto error = QueryTree(*key, options.value_name, matches); error) return Fail(error);
        if (options.value_name)
            std::cout << "\nEnd of search: " << matches << " match(es) found.\n";
        return 0;
    }
    auto values = key->Values();
    if (!values.ok()) return Fail(values.error());
    ValueList selected = Select(*values, options.value_name);
    if (options.value_name) {
        // A /ve query on a key with no default value still succeeds. It prints reg.exe's
        // placeholder line instead of failing.
        bool unset_default = selected.empty() && options.value_name->empty();
        if (selected.empty() && !unset_default)
            return Fail(key->GetValue(*options.value_name).error());
        std::cout << '\n' << full_name << '\n';
        for (const auto& [stored, value] : selected) PrintValue(stored, value);
        if (unset_default) std::cout << "    (Default)    REG_SZ    (value not set)\n";
        std::cout << '\n';
        return 0;
    }
    // A plain query prints the key's values, then a blank line, then the full name of each direct
    // subkey, one per line.
    auto subkeys = key->SubKeyNames();
    if (!subkeys.ok()) return Fail(subkeys.error());
    std::cout << '\n' << full_name << '\n';
    for (const auto& [stored, value] : selected) PrintValue(stored, value);
    std::cout << '\n';
    for (const std::string& subkey : *subkeys) std::cout << full_name << '\\' << subkey << '\n';
    return 0;
}

int Delete(const RegOptions& options) {
    // /f is checked before anything is opened, so without it nothing is deleted.
    if (!options.force) return Refuse("Deleting");
    // Without /v, /ve or /va, the whole key is removed through DeleteKey.
    if (!options.value_name && !options.all_values) {
        if (auto error = host::registry::DeleteKey(options.root, options.path); error) {
            return Fail(error);
        }
        return Done();
    }
    auto key = Key::Open(options.root, options.path);
    if (!key.ok()) return Fail(key.error());
    if (options.value_name) {
        if (auto error = key->DeleteValue(*options.value_name); error) return Fail(error);
        return Done();
    }
    // /va deletes each value in the list taken here. A value that is already gone is skipped; any
    // other error stops the loop, and the earlier deletions remain.
    auto values = key->Values();
    if (!values.ok()) return Fail(values.error());
    for (const auto& entry : *values) {
        if (auto error = key->DeleteValue(entry.first); error && !error.IsNotFound()) {
            return Fail(error);
        }
    }
    return Done();
}

}  // namespace

int RunReg(const Args& args) {
    auto options = ParseRegArgs(args);
    if (!options.ok()) {
        // Parse errors get reg.exe's usage hint after the message.
        std::cerr << "ERROR: " << options.error().message() << "\nType \"REG /?\" for usage.\n";
        return 1;
    }
    switch (options->operation) {
        case RegOperation::Add:
            return Add(*options);
        case RegOperation::Query:
            return Query(*options);
        case RegOperation::Delete:
            return Delete(*options);
    }
    // This line is reached only for an operation value outside the three enumerators.
    return 1;
}

}  // namespace zuvhost
