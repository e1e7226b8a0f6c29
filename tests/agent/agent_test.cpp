// The agent binary in its run modes, each against a fresh host root.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <regex>

#include "host/paths.h"
#include "host/registry.h"
#include "support/child_process.h"
#include "support/temp_root.h"
#include "support/trace_log.h"

namespace {

namespace fs = std::filesystem;
namespace reg = host::registry;
using testing_support::ChildProcess;
using testing_support::WaitUntil;

// A missing file leaves the stream failed and the range empty, so this returns "" and callers
// simply keep polling.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// root_ is a fresh TempRoot for every test and also holds each child's captured output.
class AgentTest : public ::testing::Test {
protected:
    // A failed start is only recorded as a failure. The child is still returned, so later waits in
    // the test fail on their own.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> arguments) {
        auto child =
            std::make_unique<ChildProcess>(AGENT_PATH, arguments, root_.path() / "out.txt");
        EXPECT_TRUE(child->started());
        return child;
    }
    // Maps a Windows path in the agent's install folder to where the test host keeps it. Tests
    // pass "env" for main mode and "helper" for helper mode.
    fs::path PortFile(const std::string& name) const {
        return host::MapPath("C:\\Program Files\\ZUVMovaraAgent\\" + name);
    }
    // Polls until the file holds exactly {"httpPort":"<digits>"} and one newline, so a
    // half-written file keeps polling. For example, {"httpPort":"51234"} gives 51234. If the file
    // never matches, the last content read is reported and 0 is returned.
    int WaitForPortFile(const std::string& name) {
        std::smatch match;
        std::regex format("^\\{\"httpPort\":\"(\\d+)\"\\}\n$");
        std::string content;
        bool found = WaitUntil([&] {
            content = ReadFile(PortFile(name));
            return std::regex_match(content, match, format);
        });
        EXPECT_TRUE(found) << content;
        return found ? std::stoi(match[1]) : 0;
    }
    // Returns "<no key>" or "<no value>" markers so tests can compare plain strings. A DWORD comes
    // back as decimal text, for example a Start value of 2 as "2", and any other type as its raw
    // data.
    std::string Setting(const std::string& key, const std::string& name) {
        auto opened = reg::Key::Open(reg::Root::LocalMachine, key);
        if (!opened.ok()) return "<no key>";
        auto value = opened->GetValue(name);
        if (!value.ok()) return "<no value>";
        if (value->type == reg::ValueType::Dword) return std::to_string(*opened->GetDword(name));
        return value->data;
    }

    testing_support::TempRoot root_;
};

TEST_F(AgentTest, VersionPrintsTheVersionAfterLoggingTheArguments) {
    auto agent = Start({"--version", "ignored"});
    ASSERT_EQ(agent->WaitForExit(std::chrono::seconds(10)), 0);
    // The trace lines end in "]", so the text after the last "]\n" is the version printout alone.
    EXPECT_EQ(agent->Output().substr(agent->Output().rfind("]\n") + 2), "1.2.19\n");
    std::string logs = testing_support::TraceLogs("__Info.0.log");
    // The extra argument must still show up in the logged command line, even though --version
    // ignores it.
    EXPECT_NE(logs.find("--version ignored]]"), std::string::npos) << logs;
    EXPECT_NE(logs.find("  main.cpp:"), std::string::npos) << logs;
    EXPECT_NE(logs.find("[======================]"), std::string::npos);
}

TEST_F(AgentTest, MainModePublishesItsPortAndRegistersItself) {
    auto agent = Start({"--Helper"});  // any other first argument is mode "main"
    int port = WaitForPortFile("env");
    ASSERT_NE(port, 0);
    EXPECT_NE(port, 50134);

    httplib::Client client("127.0.0.1", port);
    auto answer = client.Get("/app");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "hello word app");

    // The same values are expected under both the native and the WOW6432Node registry views.
    for (const char* key :
         {"SOFTWARE\\VELNOR\\ZUVMovaraAgent", "SOFTWARE\\WOW6432Node\\Velnor\\ZUVMovaraAgent"}) {
        // Registration can finish after the port file appears, so the first value is polled and
        // the rest are read directly.
        ASSERT_TRUE(WaitUntil([&] { return Setting(key, "SocketPort") == "4881"; })) << key;
        EXPECT_EQ(Setting(key, "HTTPPort"), std::to_string(port)) << key;
        EXPECT_EQ(Setting(key, "IsDefaultInBlockList"), "0") << key;
    }
    EXPECT_EQ(
        Setting("SOFTWARE\\WOW6432Node\\Velnor\\Monitor", "ZUVMovaraAgent"),
        R"({"procName":"ZUVMovaraAgent.exe","binaryPath":"C:\\Program Files\\ZUVMovaraAgent\\Application\\ZUVMovaraAgent.exe","versionNum":"1.2.19"})");

    const char* service = "SYSTEM\\CurrentControlSet\\Services\\ZUVMovaraAgent";
    // ErrorControl is the last value in the expected list, so waiting for it means the service key
    // is complete.
    ASSERT_TRUE(WaitUntil([&] { return Setting(service, "ErrorControl") == "0"; }));
    auto values = reg::Key::Open(reg::Root::LocalMachine, service)->Values();
    ASSERT_TRUE(values.ok());
    std::vector<std::string> names;
    for (const auto& [name, value] : *values) names.push_back(name);
    // Names are compared in the order Values() returns them, so writing the values in another
    // order breaks this check.
    EXPECT_EQ(names, (std::vector<std::string>{"DisplayName", "Description", "ObjectName",
                                               "ImagePath", "Type", "Start", "ErrorControl"}));
    // The quotes are needed because the path contains a space. The value is stored as
    // REG_EXPAND_SZ.
    EXPECT_EQ(Setting(service, "ImagePath"),
              "\"C:\\Program Files\\ZUVMovaraAgent\\Application\\launcher.bat\"");
    EXPECT_EQ(reg::Key::Open(reg::Root::LocalMachine, service)->GetValue("ImagePath")->type,
              reg::ValueType::ExpandSz);
    // 16 and 2 are the Windows service codes for an own-process service and an automatic start.
    EXPECT_EQ(Setting(service, "Type"), "16");
    EXPECT_EQ(Setting(service, "Start"), "2");

    EXPECT_FALSE(fs::exists(PortFile("helper")));
    EXPECT_TRUE(fs::is_directory(host::MapPath("C:\\Download\\ZUVMovaraAgent")));
    std::string logs = testing_support::TraceLogs("__Info.0.log");
    EXPECT_NE(logs.find("[【runApi】 " + std::to_string(port) + "]"), std::string::npos) << logs;
    EXPECT_NE(logs.find("[注册启动信息成功： true]"), std::string::npos) << logs;
    EXPECT_NE(logs.find("[hello word app]"), std::string::npos) << logs;
}

// Helper mode publishes only its own port file. It writes no HTTP port to the registry, no env
// file and no download folder, and it logs to a separate file with a _helper_ prefix.
TEST_F(AgentTest, HelperModeWritesOnlyItsPortFile) {
    auto agent = Start({"--helper"});
    int port = WaitForPortFile("helper");
    ASSERT_NE(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto answer = client.Get("/app");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "hello word app");
    EXPECT_EQ(Setting("SOFTWARE\\VELNOR\\ZUVMovaraAgent", "HTTPPort"), "<no key>");
    EXPECT_FALSE(fs::exists(PortFile("env")));
    EXPECT_FALSE(fs::exists(host::MapPath("C:\\Download\\ZUVMovaraAgent")));
    // The monitor registration runs in every mode.
    EXPECT_NE(Setting("SOFTWARE\\WOW6432Node\\Velnor\\Monitor", "ZUVMovaraAgent"), "<no key>");
    EXPECT_NE(testing_support::TraceLogs("_helper_Info.0.log").find("[common]"), std::string::npos);
}

// Dev mode writes no port file, so the test polls the fixed port until /app answers.
TEST_F(AgentTest, DevModeListensOnLoopback9527Only) {
    auto agent = Start({"--dev"});
    httplib::Client client("127.0.0.1", 9527);
    ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(client.Get("/app")); }));
    EXPECT_EQ(client.Get("/app")->body, "hello word app");
    auto post = client.Post("/app", "", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 404);
    EXPECT_EQ(post->body, "404 page not found");
    auto unknown = client.Get("/app/unknown");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    // rfind at position 0 is a prefix test, so a charset suffix after text/plain is allowed.
    EXPECT_EQ(unknown->get_header_value("Content-Type").rfind("text/plain", 0), 0u);

    httplib::Client other("127.0.0.2", 9527);
    other.set_connection_timeout(std::chrono::seconds(2));
    EXPECT_FALSE(other.Get("/app"));
    EXPECT_FALSE(fs::exists(PortFile("env")));
    EXPECT_FALSE(fs::exists(PortFile("helper")));
}

// The second instance cannot bind 9527, so it ends with exit status 0 after printing the
// server-stopped message.
TEST_F(AgentTest, DevModeEndsWhenItsPortIsTaken) {
    auto first = Start({"--dev"});
    httplib::Client client("127.0.0.1", 9527);
    ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(client.Get("/app")); }));
    ChildProcess second(AGENT_PATH, {"--dev"}, root_.path() / "second.txt");
    ASSERT_EQ(second.WaitForExit(std::chrono::seconds(10)), 0) << second.Output();
    EXPECT_NE(second.Output().find("Api server is stopped, this error message is "),
              std::string::npos);
    EXPECT_NE(second.Output().find("主进程退出"), std::string::npos);
}

}  // namespace
