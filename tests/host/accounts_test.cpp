/*
 * Tests how host::accounts maps account names to SID strings on a POSIX host: the system account
 * under several spellings, and local accounts sharing one machine part with a last number of their
 * own. It also covers names that must fail and the name CurrentAccountName gives for the running
 * user.
 */
#include "host/accounts.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <regex>

namespace host::accounts {
namespace {

// Match group 1 is the last number; the three numbers before it make the machine part.
const std::regex kLocalSid(R"(S-1-5-21-\d+-\d+-\d+-(\d+))");

std::string ComputerName() {
    // The part before the backslash of a non-system account, or this host's name otherwise.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    // Keeps the text before the first dot, upper-cased: a host named build7.lan gives BUILD7.
    std::string host(name);
    host = host.substr(0, host.find('.'));
    for (char& c : host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return host;
}

TEST(Accounts, SystemAccountHasTheWellKnownSid) {
    for (const char* name : {"SYSTEM", "system", "NT AUTHORITY\\SYSTEM", "nt authority\\System"}) {
        EXPECT_EQ(LookupSid(name).value_or(""), "S-1-5-18") << name;
    }
}

TEST(Accounts, LocalAccountsGetAStableMachineSidWithTheirRid) {
    const std::string root_sid = LookupSid("root").value_or("");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(root_sid, match, kLocalSid)) << root_sid;
    EXPECT_EQ(match[1], "500");
    for (const std::string& name :
         std::vector<std::string>{"ROOT", ".\\root", ComputerName() + "\\Root"}) {
        EXPECT_EQ(LookupSid(name).value_or(""), root_sid) << name;
    }

    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string nobody_sid = LookupSid("nobody").value_or("");
    ASSERT_TRUE(std::regex_match(nobody_sid, match, kLocalSid)) << nobody_sid;
    // The last number is 1000 plus the uid, so a uid of 65534 would give 66534.
    EXPECT_EQ(match[1], std::to_string(1000 + nobody->pw_uid));
    // One machine part for every account of the machine.
    EXPECT_EQ(nobody_sid.substr(0, nobody_sid.rfind('-')), root_sid.substr(0, root_sid.rfind('-')));
}

TEST(Accounts, UnknownNamesFail) {
    for (const char* name :
         {"no-such-account-zq", "OTHERDOMAIN\\root", "", "\\", "NT AUTHORITY\\root"}) {
        auto sid = LookupSid(name);
        EXPECT_FALSE(sid.ok()) << name << " -> " << sid.value_or("");
    }
}

TEST(Accounts, CurrentAccountNameResolvesToItsSid) {
    auto name = CurrentAccountName();
    ASSERT_TRUE(name.ok()) << name.error().Text();
    if (::geteuid() == 0) {
        EXPECT_EQ(*name, "NT AUTHORITY\\SYSTEM");
    } else {
        EXPECT_EQ(name->substr(0, name->find('\\')), ComputerName());
    }
    EXPECT_TRUE(LookupSid(*name).ok());
}

}  // namespace
}  // namespace host::accounts
