/*
 * Checks how sys::GetData, sys::GetOsVersion and the language-tag lookup read the agent's identity
 * from registry values and locale variables. Each test runs under a fresh host root from TempRoot,
 * and SetUp clears the locale variables and sets LANG=C so the language result does not depend on
 * the machine. Set and SetText create a LocalMachine key and write one value into it. The
 * table-driven tests delete the key they use before each row, so one row's values cannot leak into
 * the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/registry.h"
#include "support/temp_root.h"
#include "sys/locale.h"
#include "sys/os_version.h"
#include "sys/system_data.h"

namespace {

namespace reg = host::registry;

// A fatal ASSERT in a void helper returns only from this helper, not from the calling test, so a
// failed write shows up as a failure here and in the EXPECTs that follow.
void Set(std::string_view key, std::string_view name, const reg::Value& value) {
    auto created = reg::Key::Create(reg::Root::LocalMachine, key);
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(created->SetValue(name, value).ok());
}

void SetText(std::string_view key, std::string_view name, std::string text) {
    Set(key, name, reg::Value::String(std::move(text)));
}

// The 64-bit view of the identity key and its WOW6432Node twin; the tests expect some values to be
// read from both views and merged.
constexpr std::string_view kTolvar = "SOFTWARE\\VELNOR\\Tolvar";
constexpr std::string_view kTolvar32 = "SOFTWARE\\WOW6432Node\\VELNOR\\Tolvar";

class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With all four variables unset and LANG=C, the first test expects the language "en-US",
        // the tag LanguageSourcesInOrder shows for "C".
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
        ::setenv("LANG", "C", 1);
    }
    // Built before SetUp and destroyed after the test, so every test's registry writes land in its
    // own directory and are removed with it.
    testing_support::TempRoot root_;
};

TEST_F(IdentityTest, WithoutTheTolvarKeyTheDefaultsStay) {
    // Only the 32-bit view gets a value; the expected empty Ips shows it is ignored while the
    // 64-bit key does not exist.
    SetText(kTolvar32, "ListOfMZCIps", "10.0.0.9");  // not read without the 64-bit key
    sys::SystemData data = sys::GetData();
    EXPECT_EQ(data.ProjectId, "zuv-movara");
    EXPECT_TRUE(data.Sk.empty());
    EXPECT_TRUE(data.Ips.empty());
    EXPECT_EQ(data.Lang, "en-US");
    EXPECT_FALSE(data.Username.empty());
}

TEST_F(IdentityTest, ReadsTheIdentityValues) {
    SetText(kTolvar, "TenantId", "tenant-1");
    SetText(kTolvar, "ListOfSIDs", "desk-7");
    SetText(kTolvar, "ServiceType", "vdi");
    SetText(kTolvar, "AttachUsers", "alice");
    SetText(kTolvar, "headerHostIp", "10.1.1.1");
    // Written after the text value of the same name, this number replaces it, which is why
    // ServiceType comes out as "".
    Set(kTolvar, "ServiceType", reg::Value::Dword(3));  // a number is no text: counts as missing
    SetText("SOFTWARE\\Velnor\\lxn", "subtype", "lxn-2");
    sys::SystemData data = sys::GetData();
    EXPECT_EQ(data.ProjectId, "tenant-1");
    EXPECT_EQ(data.Sid, "desk-7");
    EXPECT_EQ(data.ServiceType, "");
    EXPECT_EQ(data.AttachUsers, "alice");
    EXPECT_EQ(data.HeaderHostIp, "10.1.1.1");
    EXPECT_EQ(data.LXNData.Subtype, "lxn-2");
}

TEST_F(IdentityTest, ManagementAddressesMergeBothViews) {
    struct Case {
        const char* ips64;
        const char* ips32;  // nullptr: value absent
        const char* mzcs;   // nullptr: value absent
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"10.0.0.1 10.0.0.2", "10.0.0.2 10.0.0.3", nullptr, {"10.0.0.2", "10.0.0.3", "10.0.0.1"}},
        {"10.0.0.1 10.0.0.2", "", nullptr, {}},
        {"10.0.0.1", nullptr, "mzc.example.com", {"10.0.0.1"}},
        {"10.0.0.1", nullptr, "a.velnorcloud.com b", {"10.0.0.1", "a.velnorcloud.com b"}},
        {"10.0.0.1  10.0.0.1", nullptr, nullptr, {"10.0.0.1", ""}},
    };
    for (const Case& c : cases) {
        // Deleting and then recreating the 32-bit key makes a nullptr column really mean "value
        // absent", not "left over from the previous row".
        reg::DeleteKey(reg::Root::LocalMachine, kTolvar32);
        SetText(kTolvar, "ListOfMZCIps", c.ips64);
        reg::Key::Create(reg::Root::LocalMachine, kTolvar32);
        if (c.ips32 != nullptr) SetText(kTolvar32, "ListOfMZCIps", c.ips32);
        if (c.mzcs != nullptr) SetText(kTolvar32, "ListOfMZCs", c.mzcs);
        EXPECT_EQ(sys::GetData().Ips, c.expected) << c.ips64 << " / " << (c.ips32 ? c.ips32 : "-");
    }
}

TEST_F(IdentityTest, OperatingSystemTags) {
    constexpr std::string_view kVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    struct Case {
        const char* version;
        const char* type;
        const char* build;
        bool has_major;
        const char* tag;
    };
    // In these rows, 6.1 gives Windows 7, 6.3 uses the build number (22000 is 11, 19045 is 10; for
    // servers 20348 is 2019, 14393 to 17762 are 2016 and 14392 is nothing), and 6.2, a non-numeric
    // build or a missing major number give "".
    const Case cases[] = {
        {"6.1", "Client", "7601", true, "windows_7_amd64"},
        {"6.3", "Client", "19045", true, "windows_10_amd64"},
        {"6.3", "Client", "22000", true, "windows_11_amd64"},
        {"6.3", "Server", "20348", true, "windows_server_2019_amd64"},
        {"6.3", "Server", "17762", true, "windows_server_2016_amd64"},
        {"6.3", "Server", "14393", true, "windows_server_2016_amd64"},
        {"6.3", "Server", "14392", true, ""},
        {"6.3", "Client", "19045x", true, ""},
        {"6.3", "Client", "19045", false, ""},
        {"6.2", "Client", "9200", true, ""},
    };
    for (const Case& c : cases) {
        reg::DeleteKey(reg::Root::LocalMachine, kVersionKey);
        SetText(kVersionKey, "CurrentVersion", c.version);
        SetText(kVersionKey, "InstallationType", c.type);
        SetText(kVersionKey, "CurrentBuild", c.build);
        // The major number is stored as a DWORD; rows with has_major false leave it out and expect
        // an empty tag.
        if (c.has_major) Set(kVersionKey, "CurrentMajorVersionNumber", reg::Value::Dword(10));
        EXPECT_EQ(sys::GetOsVersion(), c.tag) << c.version << " " << c.type << " " << c.build;
    }
    // With the whole version key gone there is nothing to build a tag from.
    reg::DeleteKey(reg::Root::LocalMachine, kVersionKey);
    EXPECT_EQ(sys::GetOsVersion(), "");
}

// Expected precedence: LANGUAGE over LC_ALL over LANG. A colon-separated LANGUAGE gives one tag
// per entry, with "und" for the empty entry and for the unparsable one.
TEST_F(IdentityTest, LanguageSourcesInOrder) {
    using zuvutils::locale::GetLanguageTags;
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    EXPECT_EQ(*GetLanguageTags(), std::vector<std::string>{"zh-CN"});
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(*GetLanguageTags(), std::vector<std::string>{"en-US"});
    ::setenv("LANGUAGE", "fr_FR:de::not a tag", 1);
    EXPECT_EQ(*GetLanguageTags(), (std::vector<std::string>{"fr-FR", "de", "und", "und"}));

    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    // With no locale variable and no user key, the lookup is expected to return the registry's
    // error rather than a default tag.
    EXPECT_FALSE(GetLanguageTags().ok());  // no user key yet: the registry's error decides
    auto user = reg::Key::Create(reg::Root::CurrentUser, "Control Panel\\International");
    ASSERT_TRUE(user.ok());
    ASSERT_TRUE(user->SetValue("LocaleName", reg::Value::String("zh-CN")).ok());
    EXPECT_EQ(*GetLanguageTags(), std::vector<std::string>{"zh-CN"});
}

}  // namespace
