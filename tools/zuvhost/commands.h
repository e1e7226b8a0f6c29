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
// init [--option value]...: provisions the host root (crypto library, key store, identity).
int RunInit(const Args& args);
// pqv-encode TEXT: the Base64 cipher text of TEXT from the provisioned crypto library.
int RunPqvEncode(const Args& args);

}  // namespace zuvhost
