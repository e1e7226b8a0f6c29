/*
 * Tests host::registry under the per-test root of HostRootTest. Key::Create and Key::Open reach
 * keys by backslash paths below a Root, SetValue and the getters store and check typed Values, and
 * DeleteKey removes subtrees. The cases cover write order, overwrites and type checks, names that
 * ignore case but keep their first spelling, key names that look like internal files or paths, and
 * not-found errors for missing or deleted keys and values. They also cover CurrentUser as the
 * running account's branch under Users, and the root names ParseRoot accepts.
 */
#include "host/registry.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/accounts.h"
#include "host/host_fixture.h"

namespace host::registry {
namespace {

using host_test::HostRootTest;

class RegistryTest : public HostRootTest {};

// Value is compared here by its type and data, which is all these tests need.
bool operator==(const Value& a, const Value& b) { return a.type == b.type && a.data == b.data; }

TEST_F(RegistryTest, TypedValuesRoundTripInWriteOrder) {
    // Covers an empty string, an empty name, binary data with NUL bytes and a multi-string holding
    // an empty string.
    const std::vector<std::pair<std::string, Value>> cases = {
        {"Text", Value::String("héllo wörld")},
        {"Empty", Value::String("")},
        {"Expand", Value::String("%ProgramFiles%\\Velnor", ValueType::ExpandSz)},
        {"Dword", Value::Dword(0xDEADBEEF)},
        {"Qword", Value::Qword(0x0123456789ABCDEFull)},
        {"Binary", Value::Binary(std::string("\0\xff\x01\0", 4))},
        {"Multi", Value::MultiString({"one", "", "three"})},
        {"", Value::String("the default")},
    };
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Velnor\\Types");
    ASSERT_TRUE(key.ok()) << key.error().Text();
    // SetValue returns an error that tests false on success, hence ASSERT_FALSE.
    for (const auto& [name, value] : cases) ASSERT_FALSE(key->SetValue(name, value)) << name;

    for (const auto& [name, value] : cases) {
        auto read = key->GetValue(name);
        ASSERT_TRUE(read.ok()) << name;
        EXPECT_TRUE(*read == value) << name;
    }
    auto all = key->Values();
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), cases.size());
    // Values lists entries in the order they were first written, not sorted.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ((*all)[i].first, cases[i].first);

    // Overwriting keeps the value's place; typed getters check the type.
    ASSERT_FALSE(key->SetValue("Text", Value::Dword(7)));
    // Text stays first even though its new value has another type.
    EXPECT_EQ(key->Values()->front().first, "Text");
    EXPECT_EQ(key->GetDword("Text").value_or(0), 7u);
    // GetString also reads an ExpandSz value and returns the %ProgramFiles% reference unexpanded.
    EXPECT_EQ(key->GetString("Expand").value_or(""), "%ProgramFiles%\\Velnor");
    auto wrong = key->GetString("Dword");
    ASSERT_FALSE(wrong.ok());
    // A wrong type is an error but not a not-found one, so callers can tell the two apart.
    EXPECT_FALSE(wrong.error().IsNotFound());
    // GetDword does not narrow a Qword.
    EXPECT_FALSE(key->GetDword("Qword").ok());
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheFirstWrittenCase) {
    ASSERT_TRUE(Key::Create(Root::LocalMachine, "Software\\Velnor\\MixedCase").ok());
    // Another case and a trailing backslash reach the same key, and path() still shows the first
    // spelling.
    auto again = Key::Create(Root::LocalMachine, "SOFTWARE\\VELNOR\\MIXEDCASE\\");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->path(), "Software\\Velnor\\MixedCase");
    auto opened = Key::Open(Root::LocalMachine, "software\\velnor\\mixedcase");
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->path(), "Software\\Velnor\\MixedCase");

    ASSERT_FALSE(opened->SetValue("MyValue", Value::String("first")));
    // A name that differs only in case replaces the value but keeps the name MyValue.
    ASSERT_FALSE(opened->SetValue("MYVALUE", Value::String("second")));
    auto values = opened->Values();
    ASSERT_TRUE(values.ok());
    ASSERT_EQ(values->size(), 1u);
    EXPECT_EQ(values->front().first, "MyValue");
    EXPECT_EQ(opened->GetString("myvalue").value_or(""), "second");

    for (const char* name : {"beta", "Alpha", "GAMMA"}) {
        ASSERT_TRUE(Key::Create(Root::LocalMachine, std::string("Software\\Sorted\\") + name).ok());
    }
    auto sorted = Key::Open(Root::LocalMachine, "SOFTWARE\\SORTED");
    ASSERT_TRUE(sorted.ok());
    // Sorted without regard to case; byte order would give Alpha, GAMMA, beta, because upper-case
    // letters sort first.
    EXPECT_EQ(sorted->SubKeyNames().value_or({}),
              (std::vector<std::string>{"Alpha", "beta", "GAMMA"}));
}

// Key names that could be taken for the files kept inside a key directory, or for paths.
TEST_F(RegistryTest, KeyNamesLikeInternalFilesOrPathsStayKeys) {
    // The first three are names of files a key directory holds; the rest are dot names, a slash
    // and a percent sign.
    const std::vector<std::string> names = {".values", ".lock", ".name", "..", ".", "a/b", "100%"};
    auto parent = Key::Create(Root::LocalMachine, "SOFTWARE\\Odd");
    ASSERT_TRUE(parent.ok());
    ASSERT_FALSE(parent->SetValue("Kept", Value::Dword(1)));
    for (const std::string& name : names) {
        auto child = Key::Create(Root::LocalMachine, "SOFTWARE\\Odd\\" + name);
        ASSERT_TRUE(child.ok()) << name << ": " << child.error().Text();
        ASSERT_FALSE(child->SetValue("Own", Value::String(name))) << name;
    }
    for (const std::string& name : names) {
        auto child = Key::Open(Root::LocalMachine, "SOFTWARE\\Odd\\" + name);
        ASSERT_TRUE(child.ok()) << name;
        EXPECT_EQ(child->GetString("Own").value_or(""), name);
    }
    auto subkeys = parent->SubKeyNames();
    ASSERT_TRUE(subkeys.ok());
    // Seven subkeys plus the parent's single value show that no child was taken for the parent's
    // own files.
    EXPECT_EQ(subkeys->size(), names.size());
    EXPECT_EQ(parent->Values().value_or({}).size(), 1u);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Present");
    ASSERT_TRUE(key.ok());
    auto gone = Key::Create(Root::LocalMachine, "SOFTWARE\\Present\\Gone");
    ASSERT_TRUE(gone.ok());
    // The key is deleted while the handle gone is kept, for the last three cases.
    ASSERT_FALSE(DeleteKey(Root::LocalMachine, "SOFTWARE\\Present\\Gone"));

    // Each case gives a zuv::Error. Reading, writing or listing through a handle to a deleted key
    // must report NotFound too.
    const std::vector<std::pair<std::string, std::function<zuv::Error()>>> cases = {
        {"open missing", [] { return Key::Open(Root::LocalMachine, "SOFTWARE\\Absent").error(); }},
        {"open below missing",
         [] { return Key::Open(Root::LocalMachine, "SOFTWARE\\Absent\\Deeper").error(); }},
        {"get missing value", [&] { return key->GetValue("nothing").error(); }},
        {"get missing string", [&] { return key->GetString("nothing").error(); }},
        {"delete missing value", [&] { return key->DeleteValue("nothing"); }},
        {"delete missing key", [] { return DeleteKey(Root::LocalMachine, "SOFTWARE\\Absent"); }},
        {"read deleted key", [&] { return gone->Values().error(); }},
        {"write deleted key", [&] { return gone->SetValue("x", Value::Dword(1)); }},
        {"list deleted key", [&] { return gone->SubKeyNames().error(); }},
    };
    for (const auto& [label, run] : cases) {
        zuv::Error error = run();
        EXPECT_TRUE(error.IsNotFound()) << label << ": " << error.Text();
    }
}

TEST_F(RegistryTest, DeleteKeyRemovesTheSubtreeButNotARoot) {
    auto deep = Key::Create(Root::LocalMachine, "SOFTWARE\\Tree\\A\\B");
    ASSERT_TRUE(deep.ok());
    ASSERT_FALSE(deep->SetValue("v", Value::Dword(1)));
    ASSERT_TRUE(Key::Create(Root::LocalMachine, "SOFTWARE\\Tree\\Sibling").ok());

    // A lower-case path deletes A together with B and its value, leaving Sibling.
    ASSERT_FALSE(DeleteKey(Root::LocalMachine, "software\\tree\\a"));
    EXPECT_TRUE(Key::Open(Root::LocalMachine, "SOFTWARE\\Tree\\A\\B").error().IsNotFound());
    EXPECT_EQ(Key::Open(Root::LocalMachine, "SOFTWARE\\Tree")->SubKeyNames().value_or({}),
              std::vector<std::string>{"Sibling"});
    // A key created again under the old name starts empty.
    auto again = Key::Create(Root::LocalMachine, "SOFTWARE\\Tree\\A\\B");
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->GetValue("v").error().IsNotFound());

    // An empty path names the root itself, which DeleteKey refuses with an error, and SOFTWARE
    // below it stays.
    EXPECT_TRUE(DeleteKey(Root::LocalMachine, ""));
    EXPECT_TRUE(Key::Open(Root::LocalMachine, "SOFTWARE").ok());
}

TEST_F(RegistryTest, CurrentUserIsTheRunningAccountUnderUsers) {
    auto user_key = Key::Create(Root::CurrentUser, "Control Panel\\International");
    ASSERT_TRUE(user_key.ok()) << user_key.error().Text();
    ASSERT_FALSE(user_key->SetValue("LocaleName", Value::String("zh-CN")));

    auto sid = accounts::LookupSid(accounts::CurrentAccountName().value_or(""));
    ASSERT_TRUE(sid.ok());
    // The same data is reached through Users, the account's SID and a lower-cased path.
    auto same = Key::Open(Root::Users, *sid + "\\control panel\\international");
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same->GetString("LocaleName").value_or(""), "zh-CN");
}

TEST(RegistryRoots, ParseRootTakesShortAndLongNamesInAnyCase) {
    const std::vector<std::pair<std::string, Root>> cases = {
        {"HKLM", Root::LocalMachine}, {"hkey_local_machine", Root::LocalMachine},
        {"HkCu", Root::CurrentUser},  {"HKEY_CURRENT_USER", Root::CurrentUser},
        {"hku", Root::Users},         {"HKEY_USERS", Root::Users},
    };
    for (const auto& [name, root] : cases) {
        auto parsed = ParseRoot(name);
        ASSERT_TRUE(parsed.ok()) << name;
        EXPECT_EQ(*parsed, root) << name;
    }
    // Rejected: an empty name, a root not in the table, a root followed by a path, and a cut-off
    // long name.
    for (const char* bad : {"", "HKCR", "HKLM\\SOFTWARE", "HKEY_LOCAL"}) {
        EXPECT_FALSE(ParseRoot(bad).ok()) << bad;
    }
}

}  // namespace
}  // namespace host::registry
