/*
 * Parses the arguments of "zuvhost reg" into RegOptions. The first argument picks the operation,
 * and the second splits into root and path at the first backslash. Every later argument is looked
 * up in a switch table filtered by that operation, and each switch's handler fills in the options.
 * An unknown or misplaced switch, or one missing its argument, ends parsing with reg.exe's syntax
 * error. FullKeyName turns a root and path back into the long form used in query output.
 */
#include "reg_options.h"

#include "host/ascii.h"
#include "reg_data.h"

namespace zuvhost {

using host::registry::Root;

namespace {

// Each operation gets one bit, taken from its enumerator value, so a switch's operations field is
// a set of these bits.
constexpr unsigned kAdd = 1u << static_cast<int>(RegOperation::Add);
constexpr unsigned kQuery = 1u << static_cast<int>(RegOperation::Query);
constexpr unsigned kDelete = 1u << static_cast<int>(RegOperation::Delete);

struct Switch {
    std::string_view name;
    unsigned operations;  // where the switch is allowed
    bool takes_argument;
    zuv::Error (*apply)(RegOptions&, const std::string&);
};

// /v, /ve and /va exclude one another, and a second /v or /ve is rejected as well.
zuv::Error SetValueName(RegOptions& options, std::string name) {
    if (options.value_name || options.all_values) return zuv::Error("Invalid syntax.");
    options.value_name = std::move(name);
    return {};
}

// /s is the separator of add and the recursion flag of query, as in reg.exe.
constexpr Switch kSwitches[] = {
    {"v", kAdd | kQuery | kDelete, true,
     [](RegOptions& o, const std::string& arg) { return SetValueName(o, arg); }},
    {"ve", kAdd | kQuery | kDelete, false,
     [](RegOptions& o, const std::string&) { return SetValueName(o, ""); }},
    {"va", kDelete, false,
     [](RegOptions& o, const std::string&) {
         // /va after /v is rejected here; /v or /ve after /va is rejected by SetValueName.
         if (o.value_name) return zuv::Error("Invalid syntax.");
         o.all_values = true;
         return zuv::Error();
     }},
    {"f", kAdd | kDelete, false,
     [](RegOptions& o, const std::string&) {
         o.force = true;
         return zuv::Error();
     }},
    {"t", kAdd, true,
     [](RegOptions& o, const std::string& arg) {
         auto type = ParseType(arg);
         // The type error gets the "Invalid syntax." prefix in front of ParseType's message.
         if (!type.ok()) return zuv::Error("Invalid syntax. " + type.error().message());
         o.type = *type;
         return zuv::Error();
     }},
    {"d", kAdd, true,
     [](RegOptions& o, const std::string& arg) {
         o.data = arg;
         return zuv::Error();
     }},
    {"s", kAdd, true,
     [](RegOptions& o, const std::string& arg) {
         // Any text is accepted here, even empty; an empty separator is rejected only when a
         // multi-string is parsed.
         o.separator = arg;
         return zuv::Error();
     }},
    {"s", kQuery, false,
     [](RegOptions& o, const std::string&) {
         o.recurse = true;
         return zuv::Error();
     }},
};

zuv::Result<RegOperation> ParseOperation(std::string_view text) {
    std::string name = host::ascii::Lower(text);
    if (name == "add") return RegOperation::Add;
    if (name == "query") return RegOperation::Query;
    if (name == "delete") return RegOperation::Delete;
    return zuv::Error("Invalid syntax.");
}

const Switch* FindSwitch(std::string_view argument, RegOperation operation) {
    // A switch starts with / or -, and a lone / or - is not one.
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) return nullptr;
    std::string name = host::ascii::Lower(argument.substr(1));
    for (const Switch& candidate : kSwitches) {
        // The two entries named s are told apart by this mask, so the same switch means separator
        // for add and recursion for query.
        bool allowed = (candidate.operations & (1u << static_cast<int>(operation))) != 0;
        if (allowed && candidate.name == name) return &candidate;
    }
    return nullptr;
}

}  // namespace

zuv::Result<RegOptions> ParseRegArgs(const Args& args) {
    // At least the operation and the key must be present.
    if (args.size() < 2) return zuv::Error("Invalid syntax.");
    auto operation = ParseOperation(args[0]);
    if (!operation.ok()) return operation.error();
    RegOptions options;
    options.operation = *operation;
    const std::string& key = args[1];
    // For ROOT\A\B the root text is ROOT and the path is A\B. With no backslash, the whole text is
    // the root and the path is empty.
    size_t slash = key.find('\\');
    auto root = host::registry::ParseRoot(std::string_view(key).substr(0, slash));
    if (!root.ok()) return zuv::Error("Invalid key name.");
    options.root = *root;
    options.path = slash == std::string::npos ? "" : key.substr(slash + 1);
    for (size_t i = 2; i < args.size(); ++i) {
        const Switch* option = FindSwitch(args[i], options.operation);
        if (option == nullptr || (option->takes_argument && i + 1 >= args.size())) {
            return zuv::Error("Invalid syntax.");
        }
        // i moves past the switch's argument, so something like "/v /f" takes "/f" as the value
        // name.
        const std::string& argument = option->takes_argument ? args[++i] : args[i];
        if (auto error = option->apply(options, argument); error) return error;
    }
    // A type or data without a value name sets the key's default value.
    if (options.operation == RegOperation::Add && !options.value_name &&
        (options.data || options.type != host::registry::ValueType::Sz)) {
        // An explicit /t REG_SZ without /d looks the same as no /t, so it creates only the key.
        options.value_name = "";
    }
    return options;
}

std::string FullKeyName(Root root, const std::string& path) {
    // Any root other than LocalMachine and CurrentUser is named HKEY_USERS.
    std::string name = root == Root::LocalMachine  ? "HKEY_LOCAL_MACHINE"
                       : root == Root::CurrentUser ? "HKEY_CURRENT_USER"
                                                   : "HKEY_USERS";
    return path.empty() ? name : name + "\\" + path;
}

}  // namespace zuvhost
