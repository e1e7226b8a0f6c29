// Account lookups of the machine: names to security identifiers.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace host::accounts {

// The SID of a local account name, a stable "S-1-5-21-..." form; unknown names fail.
// "SYSTEM" and "NT AUTHORITY\SYSTEM" give "S-1-5-18".
zuv::Result<std::string> LookupSid(std::string_view account_name);

// The name of the account running this process, "DOMAIN\name" as Windows reports it.
zuv::Result<std::string> CurrentAccountName();

}  // namespace host::accounts
