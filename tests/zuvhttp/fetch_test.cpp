// The server client against mock management servers on 127.0.0.1..3:8549, the first of them
// down at the start: attempt order, answers that end the loop, certificate names, signed
// queries, time limits and undecodable answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

#include "host/paths.h"
#include "host/registry.h"
#include "host/unique_fd.h"
#include "signature/server_request.h"
#include "signature/signature.h"
#include "support/mock_management.h"
#include "support/temp_root.h"
#include "sys/system_data.h"
#include "zuvhttp/zuvhttp.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AgentLog;
using testing_support::MockServer;

// Written to the sk file used for provisioning and passed to the mocks as --secret, so the mocks
// can check the signatures the agent computes.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Every action path the mocks accept starts with this prefix; a test's action name is appended
// after it.
const std::string kActions = "/v1/zuv-movara/app-agents/actions";

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(root_.path() / "sk") << kKey << '\n';
        // Three certificates: "good" names localhost, "other" names wrong.test, and "plain"
        // carries no alternative names.
        for (auto [name, san] :
             {std::pair{"good", "DNS:localhost"}, {"other", "DNS:wrong.test"}, {"plain", ""}}) {
            ASSERT_TRUE(testing_support::MakeCertificate(root_.path(), name, san));
        }
        ASSERT_TRUE(testing_support::Provision(
            root_.path(), {"--sk-file", (root_.path() / "sk").string(), "--sid", "desk 1",
                           "--mzc-ips", "127.0.0.1 127.0.0.2 127.0.0.3", "--cert", Pem("good")}));
        // Only /fail and /text have scripted answers; every other action gets the answer book's
        // default.
        std::ofstream(root_.path() / "answers.json") << R"({
            "/fail": [{"status": 500, "body": "busy"}],
            "/text": [{"body": "not json"}]})";
        b_ = Start("127.0.0.2");
        c_ = Start("127.0.0.3");
    }

    std::unique_ptr<MockServer> Start(const std::string& address) {
        auto server = std::make_unique<MockServer>(
            root_.path(), address,
            std::vector<std::string>{"--cert", Pem("good"), "--key",
                                     (root_.path() / "good.key").string(), "--secret", kKey,
                                     "--answers", (root_.path() / "answers.json").string()});
        EXPECT_TRUE(server->ready()) << server->Output();
        return server;
    }

    std::string Pem(const std::string& name) const {
        return (root_.path() / (name + ".pem")).string();
    }

    // Replaces the trust file with the named certificates joined in order; the order matters,
    // because the name of the first certificate becomes the name the server must show.
    void Trust(const std::vector<std::string>& names) const {
        std::ofstream out(host::MapPath(zuvhttp::kTrustFile), std::ios::trunc);
        for (const std::string& name : names) out << testing_support::ReadAll(Pem(name));
    }

    // A request signed as the agent's callers of Fetch sign theirs: the identity text, then
    // the body for requests that carry one.
    static zuvhttp::FetchParams Signed(const std::string& method, const std::string& action,
                                       const nlohmann::json& data = nullptr) {
        // Read on each call, so a signed request always reflects the registry as it is at that
        // moment.
        sys::SystemData identity = sys::GetData();
        std::int64_t now = signature::NowMillis();
        // A GET's signature covers only the identity text; other methods append the compact JSON
        // body, the same text Fetch sends.
        std::string body = method == "GET" ? "" : zuvhttp::JsonBody(data);
        return {.Method = method,
                .Path = action + "?" + signature::IdentityQuery(identity, now),
                .Header = {{"x-agent-signature",
                            signature::Generate(signature::IdentityText(identity, now) + body)}},
                .Data = data};
    }

    static zuvhttp::Response Get(const std::string& path) {
        return zuvhttp::Fetch(Signed("GET", path));
    }

    testing_support::TempRoot root_;
    std::unique_ptr<MockServer> b_;
    std::unique_ptr<MockServer> c_;
};

TEST_F(FetchTest, AttemptsStartWithTheAddressThatAnsweredLast) {
    zuvhttp::Response first = Get("/ping");
    EXPECT_EQ(first.StatusCode, 200);
    EXPECT_EQ(first.Status, "200 OK");
    EXPECT_EQ(first.Body, R"({"code":0})");
    auto b = b_->Requests();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]["method"], "GET");
    EXPECT_EQ(b[0]["path"], kActions + "/ping");
    // Even a GET is sent with the body "null"; the mock reads that body explicitly.
    EXPECT_EQ(b[0]["body"], "null");
    EXPECT_EQ(b[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(b[0]["headers"]["x-dest-service"], "Movara");

    // B answered: the next call goes to B first.
    EXPECT_EQ(Get("/ping").StatusCode, 200);
    // Only B's count grows: A, still down, was not tried first this time.
    EXPECT_EQ(b_->Requests().size(), 2u);

    // With B preferred the order is B, A, C: B down and A up, A answers on the second attempt.
    b_->Stop();
    auto a = Start("127.0.0.1");
    EXPECT_EQ(Get("/ping").StatusCode, 200);
    EXPECT_EQ(a->Requests().size(), 1u);
    EXPECT_EQ(c_->Requests().size(), 0u);

    // Each attempt is logged with its number and outcome; the Chinese text is matched exactly as
    // the agent writes it.
    std::string log = AgentLog(root_.path());
    for (const char* line :
         {"fetch：【第1次尝试发送失败】", "fetch：【第2次尝试发送成功】【https://127.0.0.2:8549",
          "fetch：【第1次尝试发送成功】【https://127.0.0.2:8549",
          "fetch：【第2次尝试发送成功】【https://127.0.0.1:8549"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    // Checks the full logged URL: the prefix, the action, the identity query starting with
    // sid=desk+1, and the status text at the end.
    std::regex success(R"(fetch：【第1次尝试发送成功】【https://127\.0\.0\.2:8549/v1/zuv-movara/)"
                       R"(app-agents/actions/ping\?sid=desk\+1&[^】]*】 200 OK\])");
    EXPECT_TRUE(std::regex_search(log, success));
}

// A 500 is an answer, not a failed send, so C is never tried after B.
TEST_F(FetchTest, AnErrorStatusIsAnAnswerAndEndsTheLoop) {
    zuvhttp::Response answer = zuvhttp::Fetch(Signed("POST", "/fail", {{"a", 1}}));
    EXPECT_EQ(answer.StatusCode, 500);
    EXPECT_EQ(answer.Status, "500 Internal Server Error");
    EXPECT_EQ(answer.Body, "busy");
    auto b = b_->Requests();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]["body"], R"({"a":1})");
    EXPECT_EQ(c_->Requests().size(), 0u);
}

TEST_F(FetchTest, NoAddressesGiveTheMadeUpNotFoundWithoutAnAttempt) {
    // An empty ListOfMZCIps in the 32-bit view empties the merged list, as the identity test
    // shows; both views are cleared here.
    for (const char* path : {"SOFTWARE\\VELNOR\\Tolvar", "SOFTWARE\\WOW6432Node\\VELNOR\\Tolvar"}) {
        auto key = host::registry::Key::Open(host::registry::Root::LocalMachine, path);
        ASSERT_TRUE(key.ok());
        ASSERT_TRUE(key->SetValue("ListOfMZCIps", host::registry::Value::String("")).ok());
    }
    ASSERT_TRUE(sys::GetData().Ips.empty());
    zuvhttp::Response answer = Get("/ping");
    // The made-up answer has Status "Not Found" without the code, unlike real answers such as "200
    // OK".
    EXPECT_EQ(answer.StatusCode, 404);
    EXPECT_EQ(answer.Status, "Not Found");
    EXPECT_TRUE(answer.Header.empty());
    EXPECT_EQ(answer.Body, "");
    EXPECT_EQ(AgentLog(root_.path()).find("尝试发送"), std::string::npos);
    EXPECT_EQ(b_->Requests().size() + c_->Requests().size(), 0u);
}

TEST_F(FetchTest, TheServerMustShowTheTrustFilesFirstName) {
    const struct {
        std::vector<std::string> trust;
        const char* expected_name;
        int status;
    } cases[] = {
        // Both certificates are trusted, but the servers' is not made out for wrong.test.
        {{"other", "good"}, "wrong.test", 404},
        // A first certificate without names makes localhost the expected name.
        {{"plain", "good"}, "localhost", 200},
    };
    for (const auto& c : cases) {
        Trust(c.trust);
        size_t before = b_->Requests().size() + c_->Requests().size();
        EXPECT_EQ(Get("/ping").StatusCode, c.status) << c.expected_name;
        // The bool adds 1 when the request reached a server and 0 when every attempt was refused.
        EXPECT_EQ(b_->Requests().size() + c_->Requests().size(), before + (c.status == 200))
            << c.expected_name;
        EXPECT_NE(AgentLog(root_.path()).find(std::string("证书校验的DNS： ") + c.expected_name),
                  std::string::npos);
    }
    // In the wrong.test row all three attempts fail: A is down, and B and C show a name that does
    // not match.
    EXPECT_NE(AgentLog(root_.path()).find("fetch：【第3次尝试发送失败】"), std::string::npos);
}

TEST_F(FetchTest, SignedRequestsCarryTheIdentityQueryBeforeTheUrlsOwnSortedParameters) {
    sys::SystemData data = sys::GetData();
    // The URL carries its own query "b=2&a=1", which must come out sorted after the identity
    // parameters.
    auto answer = zuvhttp::RequestSign({.Url = "https://127.0.0.2:8549" + kActions + "/q?b=2&a=1"},
                                       zuvhttp::getHttpClientForRemote(), data.ProjectId, data.Sid,
                                       data.ServiceType, data.LXNData.Subtype);
    ASSERT_TRUE(answer.ok()) << answer.error().message();
    EXPECT_EQ(answer->StatusCode, 200);
    zuvhttp::Response events =
        zuvhttp::FetchSign({.Method = "POST", .Path = "/events", .Data = {{"kind", "start"}}},
                           data.ProjectId, data.Sid, data.ServiceType, data.LXNData.Subtype);
    EXPECT_EQ(events.StatusCode, 200);

    auto b = b_->Requests();
    ASSERT_EQ(b.size(), 2u);
    // Identity parameters come first in a fixed order (sid, timestamp in 13-digit milliseconds,
    // service, subtype), followed by the URL's own parameters sorted by name.
    std::regex query(R"(sid=desk\+1&timestamp=\d{13}&service=vdi&subtype=lxn&a=1&b=2)");
    EXPECT_TRUE(std::regex_match(b[0]["query_text"].get<std::string>(), query)) << b[0];
    EXPECT_EQ(b[0]["body"], "null");
    EXPECT_EQ(b[1]["body"], R"({"kind":"start"})");
    // signature_ok is set by the mock after checking each request against the shared secret.
    for (const auto& request : b) EXPECT_EQ(request["signature_ok"], true) << request;
    std::regex logged(
        "fetch：【实际url】【https://127\\.0\\.0\\.2:8549" + kActions +
        R"(/q\?sid=desk\+1&timestamp=\d{13}&service=vdi&subtype=lxn&a=1&b=2】data: null\[sign: [0-9a-f]{64}\])");
    EXPECT_TRUE(std::regex_search(AgentLog(root_.path()), logged));
}

TEST_F(FetchTest, AnAnswerThatIsNotJsonLogsItsBytes) {
    nlohmann::json target;
    zuvhttp::FetchParams params = Signed("GET", "/text");
    // Into(target) asks Fetch to decode the answer into target; when the body is not JSON, target
    // stays null but StatusCode and Body are still filled in.
    params.Target = zuvhttp::Into(target);
    zuvhttp::Response answer = zuvhttp::Fetch(params);
    EXPECT_EQ(answer.StatusCode, 200);
    EXPECT_EQ(answer.Body, "not json");
    EXPECT_TRUE(target.is_null());
    // The log shows the body's bytes as decimal numbers.
    EXPECT_NE(
        AgentLog(root_.path()).find("Can not unmarshal JSON [110 111 116 32 106 115 111 110]"),
        std::string::npos);
}

// Runs without the fixture: no provisioning, only the trust file copied into place by hand.
TEST(ServerClientTimeLimit, ASilentServerIsAbandoned) {
    testing_support::TempRoot root;
    ASSERT_TRUE(testing_support::MakeCertificate(root.path(), "good", "DNS:localhost"));
    fs::create_directories(host::MapPath(zuvhttp::kTrustFile).parent_path());
    fs::copy_file(root.path() / "good.pem", host::MapPath(zuvhttp::kTrustFile));
    // A listening socket that never accepts: the connection is made, no TLS answer ever comes.
    host::UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    // listen alone lets the TCP handshake finish without any accept, so the client's TLS handshake
    // waits for an answer that never comes.
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

    zuvhttp::Client client = zuvhttp::getHttpClientForRemote();
    // A 300 ms limit keeps the test short; the expected error kind is Timeout, not a connection
    // failure.
    client.exchange_limit = std::chrono::milliseconds(300);
    auto answer = zuvhttp::Request(
        {.Url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x"}, client);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), zuv::ErrorKind::Timeout) << answer.error().message();
}

}  // namespace
