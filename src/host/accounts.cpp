// Accounts on Linux: the service runs as root, which plays LocalSystem; other accounts come from
// the password database and get a local-account SID built from the machine's own identity, so
// the same name gives the same SID on this machine and a different one elsewhere.
#include "host/accounts.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "host/ascii.h"
#include "host/fileio.h"

namespace host::accounts {

namespace {

constexpr std::string_view kSystemSid = "S-1-5-18";
constexpr uint64_t kFirstUserRid = 1000;
constexpr uint32_t kAdministratorRid = 500;

// The host's name as Windows shows a computer name: upper case, without the DNS domain.
std::string ComputerName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "LOCALHOST";
    std::string_view host(name);
    return ascii::Upper(host.substr(0, host.find('.')));
}

uint64_t Fnv1a(std::string_view text, uint64_t hash) {
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

// "A-B-C" of the machine's S-1-5-21 domain, from /etc/machine-id (fixed when there is none).
const std::string& MachineSidPart() {
    static const std::string part = [] {
        auto id = fileio::ReadFile("/etc/machine-id", 4096);
        if (!id.ok() || id->find_first_not_of(" \n") == std::string::npos) {
            return std::string("1140320891-2704188521-1815397633");
        }
        uint64_t first = Fnv1a(*id, 0xcbf29ce484222325ULL);
        uint64_t second = Fnv1a(*id, first);
        return std::to_string(static_cast<uint32_t>(first)) + "-" +
               std::to_string(static_cast<uint32_t>(first >> 32)) + "-" +
               std::to_string(static_cast<uint32_t>(second));
    }();
    return part;
}

struct Account {
    uid_t uid;
    std::string name;
};

// One password-database lookup (`lookup` is getpwnam_r or getpwuid_r bound to its key), growing
// the buffer as the call asks.
template <class Lookup>
zuv::Result<Account> FindAccount(const Lookup& lookup, const std::string& what) {
    std::vector<char> buffer(16 * 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int err = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (err == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (found != nullptr) return Account{found->pw_uid, found->pw_name};
        if (err != 0 && err != ENOENT) return fileio::SysError("look up account " + what, err);
        return zuv::Error("no such account: " + what, zuv::ErrorKind::NotFound);
    }
}

zuv::Result<Account> AccountByName(const std::string& user) {
    return FindAccount(
        [&](passwd* entry, char* buffer, size_t size, passwd** found) {
            return ::getpwnam_r(user.c_str(), entry, buffer, size, found);
        },
        user);
}

// A local account is named plainly, or behind this machine's name or ".".
bool IsLocalDomain(std::string_view domain) {
    return domain.empty() || domain == "." || ascii::Upper(domain) == ComputerName();
}

}  // namespace

zuv::Result<std::string> LookupSid(std::string_view account_name) {
    size_t slash = account_name.rfind('\\');
    std::string_view domain =
        slash == std::string_view::npos ? std::string_view() : account_name.substr(0, slash);
    std::string_view user =
        slash == std::string_view::npos ? account_name : account_name.substr(slash + 1);
    std::string unknown = "no mapping between account name and SID: " + std::string(account_name);
    if (ascii::Lower(user) == "system" &&
        (domain.empty() || ascii::Lower(domain) == "nt authority")) {
        return std::string(kSystemSid);
    }
    if (user.empty() || !IsLocalDomain(domain))
        return zuv::Error(unknown, zuv::ErrorKind::NotFound);
    // Windows names ignore case; Linux names are nearly always lower case.
    auto account = AccountByName(std::string(user));
    if (!account.ok() && account.error().IsNotFound()) account = AccountByName(ascii::Lower(user));
    if (!account.ok()) {
        return account.error().IsNotFound() ? zuv::Error(unknown, zuv::ErrorKind::NotFound)
                                            : account.error();
    }
    uint64_t rid = account->uid == 0 ? kAdministratorRid : kFirstUserRid + account->uid;
    if (rid > UINT32_MAX) return zuv::Error("account id out of range: " + std::string(user));
    return "S-1-5-21-" + MachineSidPart() + "-" + std::to_string(rid);
}

zuv::Result<std::string> CurrentAccountName() {
    uid_t uid = ::geteuid();
    if (uid == 0) return std::string("NT AUTHORITY\\SYSTEM");
    auto account =
        FindAccount([&](passwd* entry, char* buffer, size_t size,
                        passwd** found) { return ::getpwuid_r(uid, entry, buffer, size, found); },
                    "uid " + std::to_string(uid));
    if (!account.ok()) return account.error();
    return ComputerName() + "\\" + account->name;
}

}  // namespace host::accounts
