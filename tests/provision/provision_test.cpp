// A host root provisioned by `zuvhost init` is what the agent reads its identity from.
#include <gtest/gtest.h>

#include <fstream>

#include "host/registry.h"
#include "support/child_process.h"
#include "support/temp_root.h"
#include "sys/os_version.h"
#include "sys/system_data.h"

namespace {

namespace fs = std::filesystem;

// Runs the zuvhost tool with its combined output in "output". It returns the exit status, or -1 if
// the tool is still running after 30 seconds, in which case the ChildProcess destructor kills it.
int Zuvhost(const std::vector<std::string>& arguments, const fs::path& output) {
    testing_support::ChildProcess tool(ZUVHOST_PATH, arguments, output);
    return tool.WaitForExit(std::chrono::seconds(30));
}

// The sid containing a space comes back unchanged, and the space-separated --mzc-ips value becomes
// two addresses.
TEST(ProvisionTest, TheAgentDecryptsTheProvisionedKeyAndReadsTheIdentity) {
    testing_support::TempRoot root;
    fs::path key_file = root.path() / "sk.txt";
    const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::ofstream(key_file) << key << '\n';
    ASSERT_EQ(Zuvhost({"init", "--sk-file", key_file.string(), "--tenant", "t-9", "--sid", "d 1",
                       "--mzc-ips", "127.0.0.2 127.0.0.3", "--subtype", "s-2"},
                      root.path() / "init.txt"),
              0);

    sys::SystemData data = sys::GetData();
    EXPECT_EQ(data.Sk, key);
    EXPECT_EQ(data.ProjectId, "t-9");
    EXPECT_EQ(data.Sid, "d 1");
    EXPECT_EQ(data.Ips, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(data.LXNData.Subtype, "s-2");
    EXPECT_EQ(sys::GetOsVersion(), "windows_10_amd64");

    // A new key in the registry is decrypted at once, not served from the cache.
    const std::string other = std::string(64, 'b');
    // pqv-encode writes the cipher text of its argument, and the first line of its output is taken
    // as that text.
    ASSERT_EQ(Zuvhost({"pqv-encode", other}, root.path() / "cipher.txt"), 0);
    std::ifstream cipher_file(root.path() / "cipher.txt");
    std::string cipher;
    std::getline(cipher_file, cipher);
    auto tolvar =
        host::registry::Key::Open(host::registry::Root::LocalMachine, "SOFTWARE\\VELNOR\\Tolvar");
    ASSERT_TRUE(tolvar.ok());
    // Writing a cipher text to the SK value of this registry key is how a new key reaches the
    // agent, and GetData must return it decrypted at once.
    ASSERT_TRUE(tolvar->SetValue("SK", host::registry::Value::String(cipher)).ok());
    EXPECT_EQ(sys::GetData().Sk, other);

    // A damaged cipher text leaves the key empty; no log line carries either key.
    ASSERT_TRUE(tolvar->SetValue("SK", host::registry::Value::String("AAAA" + cipher)).ok());
    EXPECT_EQ(sys::GetData().Sk, "");
    // Every .log file under the drive is searched for both plain keys.
    for (const auto& entry : fs::recursive_directory_iterator(root.path() / "drive_c")) {
        if (entry.path().extension() != ".log") continue;
        std::ifstream in(entry.path());
        std::string content(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(content.find(key), std::string::npos) << entry.path();
        EXPECT_EQ(content.find(other), std::string::npos) << entry.path();
    }
}

}  // namespace
