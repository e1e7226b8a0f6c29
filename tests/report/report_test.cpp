// Status and install-result reports as the mock management server receives them: signatures
// checked by the server's own code, bodies byte for byte.
#include "report/report.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/mock_management.h"
#include "support/temp_root.h"

namespace {

using testing_support::MockServer;

// The same key is provisioned as the desktop's secret and given to the mock server as --secret, so
// the server can verify the agent's signatures.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root_.path() / "sk") << kKey << '\n';
        ASSERT_TRUE(testing_support::MakeCertificate(root_.path(), "good", "DNS:localhost"));
        std::string pem = (root_.path() / "good.pem").string();
        // A desktop id with characters that a query must escape.
        ASSERT_TRUE(testing_support::Provision(
            root_.path(), {"--sk-file", (root_.path() / "sk").string(), "--sid", "desk 1&x",
                           "--mzc-ips", "127.0.0.1", "--cert", pem}));
        server_ = std::make_unique<MockServer>(
            root_.path(), "127.0.0.1",
            std::vector<std::string>{"--cert", pem, "--key", (root_.path() / "good.key").string(),
                                     "--secret", kKey});
        // ready() holds once the server's listening line, with its port, has appeared in its
        // output within the ten-second wait.
        ASSERT_TRUE(server_->ready()) << server_->Output();
    }

    testing_support::TempRoot root_;
    std::unique_ptr<MockServer> server_;
};

// A status report is one signed POST to /register.
TEST_F(ReportTest, StatusIsSentExactlyAsSigned) {
    report::ProgramIsRunning();
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["action"], "/register");
    EXPECT_EQ(request["signature_ok"], true);
    EXPECT_EQ(request["query"]["sid"], "desk 1&x");
    // The sid is form-encoded, so "desk 1&x" becomes "desk+1%26x", and it comes before the
    // timestamp in the signed query.
    EXPECT_TRUE(request["query_text"].get<std::string>().starts_with("sid=desk+1%26x&timestamp="));
    std::regex body(
        R"(\{"agent_start_time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.001Z","agent_version":"1\.2\.19"\})");
    EXPECT_TRUE(std::regex_match(request["body"].get<std::string>(), body)) << request["body"];
    EXPECT_NE(testing_support::AgentLog(root_.path()).find("上报：【 map[agent_start_time:"),
              std::string::npos);
}

// Each code maps to its own message, while "0" and the unmapped code 006 carry an empty one.
TEST_F(ReportTest, InstallResultsCarryTheCodesMessage) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", ""},
        {"ZUV.NRV.REPORT.001", "Failed to download app"},
        {"ZUV.NRV.REPORT.002", "Failed to execute install command"},
        {"ZUV.NRV.REPORT.003", "Application running"},
        {"ZUV.NRV.REPORT.004", "Application installation timed out"},
        {"ZUV.NRV.REPORT.005", "Data failure"},
        {"ZUV.NRV.REPORT.006", ""},
    };
    for (const auto& [code, message] : cases) report::AppInstallResult("app-7", code);
    auto requests = server_->Requests();
    // Each call gives one request, in call order, so request i matches case i.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& [code, message] = cases[i];
        EXPECT_EQ(requests[i]["action"], "/report-app-install-result");
        EXPECT_EQ(requests[i]["signature_ok"], true) << code;
        EXPECT_EQ(requests[i]["body"], std::string(R"({"app_id":"app-7","error_code":")") + code +
                                           R"(","error_msg":")" + message + R"("})");
    }
    EXPECT_NE(testing_support::AgentLog(root_.path()).find("[安装结果 上报：【 map[app_id:app-7"),
              std::string::npos);
}

// agentStartTime writes UTC to the second and replaces the milliseconds: 09:05:07.678 becomes
// 09:05:07.001.
TEST(AgentStartTime, UtcSecondsWithFixedMilliseconds) {
    using namespace std::chrono;
    sys_days day = year{2024} / May / 1;
    EXPECT_EQ(report::agentStartTime(day + hours(9) + minutes(5) + seconds(7) + milliseconds(678)),
              "2024-05-01T09:05:07.001Z");
}

}  // namespace
