// zuvhost: the developer's and operator's tool for the host that plays the Windows machine.
#include <iostream>
#include <string_view>

#include "commands.h"

namespace {

// One subcommand: the word after "zuvhost", the handler that receives the remaining arguments and
// returns the exit status, and its help text.
struct Command {
    std::string_view name;
    int (*run)(const zuvhost::Args&);
    std::string_view usage;
};

// Names are matched exactly and case-sensitively in table order, and usage lines print in this
// order too.
constexpr Command kCommands[] = {
    {"reg", zuvhost::RunReg, "reg add|query|delete KEY [options]   (reg.exe syntax)"},
    {"sid", zuvhost::RunSid, "sid NAME                              the SID of an account"},
    {"path", zuvhost::RunPath, "path WINDOWS_PATH                     the mapped host path"},
    {"init", zuvhost::RunInit,
     "init [--tenant T] [--sid S] [--service-type T] [--subtype T] [--mzc-ips 'A B']\n"
     "       [--header-host-ip IP] [--locale TAG] [--sk-file FILE] [--cert PEM] [--pqv-library "
     "SO]\n"
     "                                        provision the host root"},
    {"pqv-encode", zuvhost::RunPqvEncode,
     "pqv-encode TEXT                       encrypt with the crypto library"},
};

// Returns 1 so that main can hand it back as a failing exit status.
int Usage() {
    std::cerr << "usage: zuvhost COMMAND ...\n";
    for (const Command& command : kCommands) std::cerr << "  zuvhost " << command.usage << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string_view name = argv[1];
    for (const Command& command : kCommands) {
        // Args runs from argv[2] to argv[argc], so handlers see neither the program nor the
        // command name.
        if (command.name == name) return command.run(zuvhost::Args(argv + 2, argv + argc));
    }
    return Usage();
}
