/*
 * Two one-argument subcommands that print a host lookup to stdout and return 0, or print usage or
 * the lookup's error to stderr and return 1.
 */
#include <iostream>

#include "commands.h"
#include "host/accounts.h"
#include "host/paths.h"

namespace zuvhost {

int RunSid(const Args& args) {
    if (args.size() != 1) {
        std::cerr << "usage: zuvhost sid NAME\n";
        return 1;
    }
    auto sid = host::accounts::LookupSid(args[0]);
    if (!sid.ok()) {
        std::cerr << "ERROR: " << sid.error().message() << '\n';
        return 1;
    }
    std::cout << *sid << '\n';
    return 0;
}

int RunPath(const Args& args) {
    if (args.size() != 1) {
        std::cerr << "usage: zuvhost path WINDOWS_PATH\n";
        return 1;
    }
    // Only the argument count is checked before the mapped path is printed.
    std::cout << host::MapPath(args[0]).string() << '\n';
    return 0;
}

}  // namespace zuvhost
