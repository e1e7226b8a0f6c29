// Resumable downloads from the mock server's plain-HTTP file port: ranges continued from the
// bytes on disk, servers that ignore ranges or refuse, and the management-network binding.
#include <gtest/gtest.h>

#include "host/paths.h"
#include "host/registry.h"
#include "support/mock_management.h"
#include "support/temp_root.h"
#include "zuvhttp/zuvhttp.h"

namespace {

namespace fs = std::filesystem;
namespace reg = host::registry;
using testing_support::MockServer;
using testing_support::ReadAll;

// Each test serves one generated file, f.bin, and downloads it into the agent's Windows download
// folder, which is mapped under the temporary root.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::MakeCertificate(root_.path(), "good", "DNS:localhost"));
        fs::create_directory(root_.path() / "files");
        // Gives 5000 bytes with values from 0 to 250 in a shifting pattern, so a resumed file
        // joined at the wrong offset would not compare equal to content_.
        for (int i = 0; i < 5000; ++i) content_ += static_cast<char>(i * 7 % 251);
        std::ofstream(root_.path() / "files" / "f.bin", std::ios::binary) << content_;
    }

    // A mock serving f.bin by `plan` (the answers file's entries for it).
    std::unique_ptr<MockServer> Serve(const std::string& plan) {
        // The answers file must exist before the server starts; the plan's entries are served to
        // successive requests for f.bin.
        std::ofstream(root_.path() / "answers.json")
            << R"({"downloads": {"f.bin": )" << plan << "}}";
        // With port 0 for both listeners the server picks free ports; Url reads the plain-HTTP one
        // back through http_port().
        auto server = std::make_unique<MockServer>(
            root_.path(), "127.0.0.1",
            std::vector<std::string>{"--cert", (root_.path() / "good.pem").string(), "--key",
                                     (root_.path() / "good.key").string(), "--port", "0",
                                     "--answers", (root_.path() / "answers.json").string(),
                                     "--files", (root_.path() / "files").string(), "--http-port",
                                     "0"});
        EXPECT_TRUE(server->ready()) << server->Output();
        return server;
    }

    static std::string Url(const MockServer& server) {
        return "http://127.0.0.1:" + std::to_string(server.http_port()) + "/files/f.bin";
    }

    static fs::path Destination() { return host::MapPath("C:\\Download\\ZUVMovaraAgent\\f.bin"); }

    // One entry per request the server received, holding that request's Range header, so tests can
    // check the offsets a resume asked for.
    static std::vector<std::string> Ranges(const MockServer& server) {
        std::vector<std::string> ranges;
        for (const auto& request : server.Requests()) ranges.push_back(request["headers"]["range"]);
        return ranges;
    }

    testing_support::TempRoot root_;
    std::string content_;
};

TEST_F(DownloadTest, BrokenTransfersContinueFromTheBytesOnDiskReplacingAnOldFile) {
    fs::create_directories(Destination().parent_path());
    // A 6000-byte leftover, longer than the real file: the expected first range "bytes=0-" shows
    // it is not treated as bytes already received.
    std::ofstream(Destination()) << std::string(6000, '#');
    auto server = Serve(R"([{"break_after": 1000}, {"break_after": 1500}, {}])");

    zuv::Error error = zuvhttp::Download(Url(*server), "f.bin");
    EXPECT_TRUE(error.ok()) << error.message();
    EXPECT_EQ(ReadAll(Destination()), content_);
    // Traced: the first answer breaks after 1000 bytes, so the next asks from 1000; that one
    // breaks after 1500 more, so the third asks from 2500 and completes.
    EXPECT_EQ(Ranges(*server),
              (std::vector<std::string>{"bytes=0-", "bytes=1000-", "bytes=2500-"}));
    // Only the permission bits are compared, and only owner read and write may remain set.
    EXPECT_EQ(fs::status(Destination()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DownloadTest, AServerIgnoringRangesSendsTheWholeFileOnce) {
    // The second answer ignores "bytes=1000-" and sends the whole file with status 200.
    auto server = Serve(R"([{"break_after": 1000}, {"ignore_ranges": true}])");
    EXPECT_TRUE(zuvhttp::Download(Url(*server), "f.bin").ok());
    // The part of the first answer is dropped: the 200 carries everything.
    EXPECT_EQ(ReadAll(Destination()), content_);
    EXPECT_EQ(Ranges(*server), (std::vector<std::string>{"bytes=0-", "bytes=1000-"}));
    EXPECT_NE(testing_support::AgentLog(root_.path()).find("不支持断点下载"), std::string::npos);
}

TEST_F(DownloadTest, FiveRefusalsFail) {
    // A one-entry plan: the answer book repeats its last entry, so every attempt gets 404.
    auto server = Serve(R"([{"status": 404}])");
    zuv::Error error = zuvhttp::Download(Url(*server), "f.bin");
    EXPECT_EQ(error.message(), "download failed");
    // Exactly five attempts; the log check below shows no sixth was made.
    EXPECT_EQ(server->Requests().size(), 5u);
    // A refused download leaves the destination empty.
    EXPECT_EQ(ReadAll(Destination()), "");
    std::string log = testing_support::AgentLog(root_.path());
    EXPECT_NE(log.find("[第 5 次尝试断点下载]"), std::string::npos);
    EXPECT_EQ(log.find("[第 6 次尝试断点下载]"), std::string::npos);
}

TEST_F(DownloadTest, CloudHostsAreReachedFromTheManagementAddress) {
    auto server = Serve("[{}]");
    auto tolvar = reg::Key::Create(reg::Root::LocalMachine, "SOFTWARE\\VELNOR\\Tolvar");
    auto settings =
        reg::Key::Create(reg::Root::LocalMachine, "SOFTWARE\\VELNOR\\ZUVMovaraAgent\\Settings");
    ASSERT_TRUE(tolvar.ok() && settings.ok());
    // 192.0.2.1 is no address of this machine: a connection bound to it cannot be made.
    ASSERT_TRUE(tolvar->SetValue("headerHostIp", reg::Value::String("192.0.2.1")).ok());
    const struct {
        const char* suffix;
        bool bound;
    } cases[] = {{nullptr, false}, {".0.0.1", true}, {".0.0.2", false}};
    for (const auto& c : cases) {
        if (c.suffix != nullptr) {
            ASSERT_TRUE(settings->SetValue("CloudDomainSuffix", reg::Value::String(c.suffix)).ok());
        }
        size_t before = server->Requests().size();
        zuv::Error error = zuvhttp::Download(Url(*server), "f.bin");
        EXPECT_EQ(error.ok(), !c.bound) << c.suffix;
        // A bound attempt never reaches the server, so its request count stays the same.
        EXPECT_EQ(server->Requests().size(), before + (c.bound ? 0 : 1)) << c.suffix;
    }
    EXPECT_NE(testing_support::AgentLog(root_.path()).find("通过管理网卡访问 192.0.2.1"),
              std::string::npos);
}

}  // namespace
