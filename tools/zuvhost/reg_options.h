// The command line of "zuvhost reg", in reg.exe syntax.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "commands.h"
#include "host/registry.h"

namespace zuvhost {

enum class RegOperation { Add, Query, Delete };

struct RegOptions {
    RegOperation operation = RegOperation::Query;
    host::registry::Root root = host::registry::Root::LocalMachine;
    std::string path;                                                // below the root
    std::optional<std::string> value_name;                           // /v NAME; /ve gives ""
    bool all_values = false;                                         // /va
    bool force = false;                                              // /f
    bool recurse = false;                                            // /s of query
    host::registry::ValueType type = host::registry::ValueType::Sz;  // /t
    std::optional<std::string> data;                                 // /d
    std::string separator = "\\0";                                   // /s of add
};

// `args` start with the operation ("add", "query", "delete") and the key. An error carries
// reg.exe's message ("Invalid syntax.", "Invalid key name.", ...).
zuv::Result<RegOptions> ParseRegArgs(const Args& args);

// "HKEY_LOCAL_MACHINE\SOFTWARE\..." for a root and a path below it.
std::string FullKeyName(host::registry::Root root, const std::string& path);

}  // namespace zuvhost
