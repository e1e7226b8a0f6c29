// zuvhost reg: reg.exe's command line and output over the registry.
#include <gtest/gtest.h>

#include "host/host_fixture.h"
#include "host/registry.h"

namespace host::registry {
namespace {

using host_test::RunZuvhost;

// Each test reaches the registry two ways, through the tool run as a child process and directly
// through Key, so a change made by one must show in the other.
class ZuvhostRegTest : public host_test::HostRootTest {};

// The key as the tool's command line names it, with the short HKLM root; the tests open the same
// path directly under Root::LocalMachine.
constexpr const char* kKey = "HKLM\\SOFTWARE\\Velnor\\Tool";

// One add invocation: the options placed after the key, the value name to read back, and the value
// the add must store.
struct AddCase {
    std::vector<std::string> options;
    std::string name;
    std::optional<Value> expected;  // nothing: the tool must refuse and write nothing
};

TEST_F(ZuvhostRegTest, AddParsesTypesAndData) {
    // Option and type names go in any case (/V, reg_expand_sz). DWORD data takes decimal or 0x
    // hex: 4294967295 is accepted, one more or -1 is refused. Binary data needs an even count of
    // hex digits in either case, so 00fF10 gives three bytes and abc is refused. Multi-string data
    // splits at the two characters backslash and zero unless /s names another separator. /v
    // without /d stores an empty string, but /d with nothing after it is refused, as are an
    // unknown type and /v with /ve.
    const std::vector<AddCase> cases = {
        {{"/v", "Text", "/d", "hello world"}, "Text", Value::String("hello world")},
        {{"/V", "Plain"}, "Plain", Value::String("")},
        {{"/ve", "/d", "default"}, "", Value::String("default")},
        {{"/v", "Path", "/t", "reg_expand_sz", "/d", "%SystemRoot%"},
         "Path",
         Value::String("%SystemRoot%", ValueType::ExpandSz)},
        {{"/v", "Dec", "/t", "REG_DWORD", "/d", "4294967295"}, "Dec", Value::Dword(0xFFFFFFFF)},
        {{"/v", "Hex", "/t", "REG_DWORD", "/d", "0x1F"}, "Hex", Value::Dword(31)},
        {{"/v", "Big", "/t", "REG_QWORD", "/d", "0x100000000"}, "Big", Value::Qword(1ull << 32)},
        {{"/v", "Bytes", "/t", "REG_BINARY", "/d", "00fF10"},
         "Bytes",
         Value::Binary(std::string("\0\xff\x10", 3))},
        {{"/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b\\0c"},
         "List",
         Value::MultiString({"a", "b", "c"})},
        {{"/v", "Sep", "/t", "REG_MULTI_SZ", "/d", "x#y", "/s", "#"},
         "Sep",
         Value::MultiString({"x", "y"})},
        {{"/v", "TooBig", "/t", "REG_DWORD", "/d", "4294967296"}, "TooBig", std::nullopt},
        {{"/v", "Negative", "/t", "REG_DWORD", "/d", "-1"}, "Negative", std::nullopt},
        {{"/v", "OddHex", "/t", "REG_BINARY", "/d", "abc"}, "OddHex", std::nullopt},
        {{"/v", "NotHex", "/t", "REG_BINARY", "/d", "zz"}, "NotHex", std::nullopt},
        {{"/v", "Type", "/t", "REG_FOO", "/d", "1"}, "Type", std::nullopt},
        {{"/v", "NoData", "/d"}, "NoData", std::nullopt},
        {{"/v", "Both", "/ve"}, "Both", std::nullopt},
    };
    // Every case writes into the same key with its own value name, so a refused case can check
    // that its name is absent.
    for (const AddCase& c : cases) {
        std::vector<std::string> args = {"reg", "add", kKey};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = RunZuvhost(args);
        // The first case is a successful add that creates the key, so opening it succeeds for
        // every later case, refused ones included.
        auto key = Key::Open(Root::LocalMachine, "SOFTWARE\\Velnor\\Tool");
        ASSERT_TRUE(key.ok());
        auto value = key->GetValue(c.name);
        if (c.expected) {
            EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
            // A successful add prints exactly this line.
            EXPECT_EQ(run.out, "The operation completed successfully.\n") << c.name;
            ASSERT_TRUE(value.ok()) << c.name;
            // Type and data are compared separately, so the right text stored as REG_SZ instead of
            // REG_EXPAND_SZ still fails.
            EXPECT_EQ(value->type, c.expected->type) << c.name;
            EXPECT_EQ(value->data, c.expected->data) << c.name;
        } else {
            EXPECT_EQ(run.exit_code, 1) << c.name;
            // rfind at position 0 only matches at the start, so this checks that stderr begins
            // with ERROR: .
            EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << c.name << ": " << run.err;
            // A refused add must write nothing, so the value name stays absent.
            EXPECT_TRUE(value.error().IsNotFound()) << c.name;
        }
    }
}

TEST_F(ZuvhostRegTest, QueryPrintsLikeRegExe) {
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Velnor\\Tool");
    ASSERT_TRUE(key.ok());
    ASSERT_FALSE(key->SetValue("Name", Value::String("Movara")));
    ASSERT_FALSE(key->SetValue("Port", Value::Dword(4881)));
    ASSERT_FALSE(key->SetValue("Size", Value::Qword(0x123456789)));
    ASSERT_FALSE(key->SetValue("Blob", Value::Binary(std::string("\x0a\xbc", 2))));
    ASSERT_FALSE(key->SetValue("List", Value::MultiString({"a", "b"})));
    // The empty name is the key's default value, which query prints as (Default).
    ASSERT_FALSE(key->SetValue("", Value::String("dflt")));
    ASSERT_TRUE(Key::Create(Root::LocalMachine, "SOFTWARE\\Velnor\\Tool\\Sub").ok());

    // The path is given in lower case, yet the output shows the full root name and the stored
    // spelling of each name.
    auto run = RunZuvhost({"reg", "query", "hklm\\software\\velnor\\tool"});
    EXPECT_EQ(run.exit_code, 0);
    // A blank line, the key path, one line per value indented four spaces with fields four spaces
    // apart, then a blank line and the full path of each subkey. DWORD 4881 prints as 0x1311, the
    // bytes 0a bc as 0ABC, and the list joins its strings with backslash and zero.
    EXPECT_EQ(run.out,
              "\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velnor\\Tool\n"
              "    Name    REG_SZ    Movara\n"
              "    Port    REG_DWORD    0x1311\n"
              "    Size    REG_QWORD    0x123456789\n"
              "    Blob    REG_BINARY    0ABC\n"
              "    List    REG_MULTI_SZ    a\\0b\n"
              "    (Default)    REG_SZ    dflt\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velnor\\Tool\\Sub\n");

    // /v matches names in any case (PORT finds Port), prints only that value and lists no subkeys.
    run = RunZuvhost({"reg", "query", kKey, "/v", "PORT"});
    EXPECT_EQ(run.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Velnor\\Tool\n    Port    REG_DWORD    0x1311\n\n");

    // A missing key and a missing value both exit with 1 and the same message on stderr.
    for (std::vector<std::string> missing : {std::vector<std::string>{"reg", "query", "HKLM\\Nope"},
                                             {"reg", "query", kKey, "/v", "Nope"}}) {
        run = RunZuvhost(missing);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err,
                  "ERROR: The system was unable to find the specified registry key or value.\n");
    }
}

TEST_F(ZuvhostRegTest, OverwriteAndDeleteNeedForce) {
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Velnor\\Tool");
    ASSERT_TRUE(key.ok());
    ASSERT_FALSE(key->SetValue("Keep", Value::String("old")));

    // Overwriting without /f exits with 1 and keeps the old data; the name keep reaches the value
    // Keep, so names match in any case.
    EXPECT_EQ(RunZuvhost({"reg", "add", kKey, "/v", "keep", "/d", "new"}).exit_code, 1);
    EXPECT_EQ(key->GetString("Keep").value_or(""), "old");
    EXPECT_EQ(RunZuvhost({"reg", "add", kKey, "/v", "keep", "/d", "new", "/f"}).exit_code, 0);
    EXPECT_EQ(key->GetString("Keep").value_or(""), "new");

    // Deleting a value needs /f in the same way.
    EXPECT_EQ(RunZuvhost({"reg", "delete", kKey, "/v", "Keep"}).exit_code, 1);
    EXPECT_TRUE(key->GetValue("Keep").ok());
    EXPECT_EQ(RunZuvhost({"reg", "delete", kKey, "/v", "Keep", "/f"}).exit_code, 0);
    EXPECT_TRUE(key->GetValue("Keep").error().IsNotFound());

    // So does deleting the whole key; once /f is given the key is gone.
    EXPECT_EQ(RunZuvhost({"reg", "delete", kKey}).exit_code, 1);
    EXPECT_TRUE(Key::Open(Root::LocalMachine, "SOFTWARE\\Velnor\\Tool").ok());
    EXPECT_EQ(RunZuvhost({"reg", "delete", kKey, "/f"}).exit_code, 0);
    EXPECT_TRUE(Key::Open(Root::LocalMachine, "SOFTWARE\\Velnor\\Tool").error().IsNotFound());
}

}  // namespace
}  // namespace host::registry
