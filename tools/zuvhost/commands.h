// The subcommands of zuvhost. Each takes the arguments after its name, prints its own output
// and messages, and returns the process exit code.
#pragma once

#include <string>
#include <vector>

namespace zuvhost {

using Args = std::vector<std::string>;

// reg add|query|delete in reg.exe syntax.
int RunReg(const Args& args);
// sid NAME: the SID of an account.
int RunSid(const Args& args);
// path 'C:\...': the host path a Windows path maps to.
int RunPath(const Args& args);

}  // namespace zuvhost
