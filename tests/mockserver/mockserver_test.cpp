// The mock management server as a program: TLS, signed actions, answer sequences, the request
// log and downloads with ranges, driven over real connections.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "signing.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using testing_support::ChildProcess;
using testing_support::WaitUntil;

// Passed to the server with --secret and used here to sign requests.
constexpr char kSecret[] = "s3cret-key";
// Sent in the query and part of every signed identity text.
constexpr char kTimestamp[] = "1700000000123";
// sid decodes to desk 1; extra=1 is sent but its value is not part of the identity text that Send
// signs.
const std::string kQuery =
    "?sid=desk%201&timestamp=" + std::string(kTimestamp) + "&service=svc&subtype=sub&extra=1";

// A running server with its ports; the program is killed with the object if still running.
struct Server {
    std::unique_ptr<ChildProcess> process;
    // Both ports stay 0 unless Start finds the server's ready line.
    int https_port = 0;
    int http_port = 0;
};

// One directory, certificate and file tree serve the whole suite; the answers file and the log are
// removed after each test, so every test starts with its own answers and an empty log.
class MockServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A connection that the server breaks on purpose must not end the test program.
        signal(SIGPIPE, SIG_IGN);
        std::string pattern = (fs::temp_directory_path() / "mockserver.XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        // A self-signed certificate for localhost, valid one day, with the name also in
        // subjectAltName; the server presents it and the clients trust it as their CA.
        std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
            " -addext subjectAltName=DNS:localhost -keyout " +
            (directory_ / "key.pem").string() + " -out " + cert().string() + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::create_directory(directory_ / "files");
        // secret.txt lies outside the served directory and link.txt inside points to it, for the
        // test that names leading out are refused.
        std::ofstream(directory_ / "secret.txt") << "outside the served directory";
        fs::create_symlink(directory_ / "secret.txt", directory_ / "files" / "link.txt");
        // Byte i is i*7 mod 251, which repeats only every 251 positions, so a slice taken at a
        // nearby wrong offset does not compare equal.
        for (int i = 0; i < 5000; ++i) file_content_ += static_cast<char>(i * 7 % 251);
        std::ofstream(directory_ / "files" / "f.bin", std::ios::binary) << file_content_;
    }
    static void TearDownTestSuite() { fs::remove_all(directory_); }
    static fs::path cert() { return directory_ / "cert.pem"; }

    void TearDown() override {
        // Removing the log here is what lets each test count its own lines from zero.
        fs::remove(answers());
        fs::remove(log());
    }

    fs::path answers() const { return directory_ / "answers.json"; }
    fs::path log() const { return directory_ / "requests.jsonl"; }

    // Written under another name, then renamed over answers.json in one step, so a running server
    // reads either the whole old file or the whole new one.
    void WriteAnswers(const std::string& text) {
        fs::path temporary = directory_ / "answers.tmp";
        std::ofstream(temporary) << text;
        fs::rename(temporary, answers());
    }

    // Port 0 by default lets the system pick a free port; a test that needs a given one passes it.
    // Each address writes its own output file, so two servers can run side by side.
    Server Start(const std::string& answers_text, const std::string& address = "127.0.0.1",
                 int port = 0) {
        WriteAnswers(answers_text);
        Server server;
        server.process = std::make_unique<ChildProcess>(
            MOCK_SERVER_PATH,
            std::vector<std::string>{"--address", address, "--port", std::to_string(port), "--cert",
                                     cert().string(), "--key", (directory_ / "key.pem").string(),
                                     "--secret", kSecret, "--answers", answers().string(), "--log",
                                     log().string(), "--files", (directory_ / "files").string(),
                                     "--http-port", "0"},
            directory_ / ("out-" + address + ".txt"));
        // The ready line names the HTTPS port first and the HTTP port second; --http-port 0 lets
        // the system pick that one as well.
        std::regex ready(R"(listening https://[0-9.]+:(\d+) http://[0-9.]+:(\d+)\n)");
        std::smatch match;
        std::string output;
        // Polls the captured output until the ready line shows; if it never does the test fails
        // with that output and both ports stay 0.
        EXPECT_TRUE(WaitUntil([&] {
            output = server.process->Output();
            return std::regex_search(output, match, ready);
        })) << output;
        if (!match.empty()) {
            server.https_port = std::stoi(match[1]);
            server.http_port = std::stoi(match[2]);
        }
        return server;
    }

    static std::unique_ptr<httplib::SSLClient> Client(const Server& server) {
        // Connects by the name localhost so the certificate's name matches; IPv4 only, because the
        // server listens on a 127.0.0.x address.
        auto client = std::make_unique<httplib::SSLClient>("localhost", server.https_port);
        client->set_address_family(AF_INET);
        client->set_ca_cert_path(cert().string());
        client->enable_server_certificate_verification(true);
        return client;
    }

    // A request as the agent sends it: identity text and body signed, body "null" when empty.
    static httplib::Result Send(httplib::SSLClient& client, const std::string& method,
                                const std::string& action, const std::string& body,
                                std::optional<std::string> signature = std::nullopt) {
        // Project from the path, then service, decoded sid, subtype and timestamp, with nothing
        // between them.
        std::string identity = std::string("projsvcdesk 1sub") + kTimestamp;
        httplib::Request request;
        request.method = method;
        request.path = "/v1/proj/app-agents/actions" + action + kQuery;
        request.body = body;
        request.set_header("Content-Type", "application/json");
        request.set_header("x-dest-service", "Movara");
        // A GET signs the identity alone, other methods append the body. A signature passed in,
        // even an empty one, replaces the computed one.
        request.set_header("x-agent-signature",
                           signature.value_or(mockserver::HmacSha256Hex(
                               kSecret, method == "GET" ? identity : identity + body)));
        return client.send(request);
    }

    std::vector<json> LogLines() const {
        std::vector<json> lines;
        std::ifstream in(log());
        // One JSON object per line of the request log; a missing log gives no lines.
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    // Shared by every test in the suite and set once in SetUpTestSuite.
    static inline fs::path directory_;
    static inline std::string file_content_;
};

TEST_F(MockServerTest, SignedActionsAreAnsweredInSequenceAndLogged) {
    Server server = Start(R"({"/register": [{"status": 200, "body": {"code": 0, "data": [1]}},
                                            {"status": 500, "body": "busy"}]})");
    auto client = Client(server);
    // The list's last entry repeats, so the third request gets 500 again; the JSON body comes back
    // compact, the string body as written, both under a JSON content type.
    const std::pair<int, std::string> expected[] = {
        {200, R"({"code":0,"data":[1]})"}, {500, "busy"}, {500, "busy"}};
    for (const auto& [status, body] : expected) {
        auto result = Send(*client, "POST", "/register", R"({"agent_version":"1.2.19"})");
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, status);
        EXPECT_EQ(result->body, body);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    }

    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    const json& line = lines[0];
    // server holds the address and port that took the request.
    EXPECT_EQ(line["server"], "127.0.0.1:" + std::to_string(server.https_port));
    EXPECT_EQ(line["method"], "POST");
    EXPECT_EQ(line["path"], "/v1/proj/app-agents/actions/register");
    EXPECT_EQ(line["action"], "/register");
    // query_text keeps the raw query without its ?, while query holds the decoded pairs in their
    // original order.
    EXPECT_EQ(line["query_text"], kQuery.substr(1));
    EXPECT_EQ(
        line["query"].dump(),
        R"({"sid":"desk 1","timestamp":"1700000000123","service":"svc","subtype":"sub","extra":"1"})");
    // Header names appear in lower case in the log.
    EXPECT_EQ(line["headers"]["content-type"], "application/json");
    EXPECT_EQ(line["headers"]["x-dest-service"], "Movara");
    // A SHA-256 HMAC in hex is 64 characters long.
    EXPECT_EQ(line["headers"]["x-agent-signature"].get<std::string>().size(), 64u);
    EXPECT_EQ(line["body"], R"({"agent_version":"1.2.19"})");
    EXPECT_EQ(line["signature_ok"], true);
    EXPECT_EQ(line["status"], 200);
    EXPECT_EQ(lines[2]["status"], 500);
}

TEST_F(MockServerTest, BadSignaturesGet401WithoutUsingUpAnAnswer) {
    Server server = Start(R"({"/register": [{"status": 201}, {"status": 202}]})");
    auto client = Client(server);
    std::string body = R"({"a":1})";
    std::string key_of_other =
        mockserver::HmacSha256Hex("other", std::string("projsvcdesk 1sub") + kTimestamp + body);
    // An empty signature, 64 zeros of the right length, and the right text signed with another
    // key: each is refused.
    for (const std::string& signature : {std::string(), std::string(64, '0'), key_of_other}) {
        auto result = Send(*client, "POST", "/register", body, signature);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401) << signature;
    }
    auto result = Send(*client, "POST", "/register", body);
    ASSERT_TRUE(result);
    // The refused requests used up no entry, so the first accepted one still gets the first
    // answer, 201.
    EXPECT_EQ(result->status, 201);

    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]["signature_ok"], false);
        EXPECT_EQ(lines[i]["status"], 401);
    }
    EXPECT_EQ(lines[3]["signature_ok"], true);
}

// An action not in the answers file gets status 200 and the body {"code":0}.
TEST_F(MockServerTest, GetSignsTheIdentityAloneAndUnnamedActionsGetTheDefault) {
    Server server = Start("{}");
    auto client = Client(server);
    // Both requests must share one connection for the check below to mean anything.
    client->set_keep_alive(true);
    auto result = Send(*client, "GET", "/list-app-rules", "null");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, R"({"code":0})");

    // The body of the GET must not be left in the connection for the next request to trip on.
    result = client->Get("/v2/elsewhere");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["action"], "/list-app-rules");
    EXPECT_EQ(lines[0]["body"], "null");
    EXPECT_EQ(lines[1]["action"], nullptr);
    EXPECT_EQ(lines[1]["signature_ok"], nullptr);
}

TEST_F(MockServerTest, ChangedAnswersTakeEffectWhileRunning) {
    Server server = Start(R"({"/events": [{"status": 200, "body": "first"}]})");
    auto client = Client(server);
    auto result = Send(*client, "POST", "/events", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "first");

    // The server takes the new file on the next request, with no restart.
    WriteAnswers(R"({"/events": [{"status": 503, "body": "second"}]})");
    result = Send(*client, "POST", "/events", "{}");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_EQ(result->body, "second");
}

// Only the two ECDHE-RSA suites with AES-GCM complete a handshake; a CBC suite and a suite without
// ECDHE are refused.
TEST_F(MockServerTest, OffersOnlyTheAgentsTlsSuites) {
    Server server = Start("{}");
    const std::pair<const char*, bool> suites[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-AES256-GCM-SHA384", true},
        {"ECDHE-RSA-AES128-SHA", false},
        {"AES128-GCM-SHA256", false},
    };
    for (const auto& [suite, accepted] : suites) {
        auto client = Client(server);
        // The cipher list does not cover TLS 1.3 suites, so the client is held to TLS 1.2 for the
        // list to decide.
        SSL_CTX_set_max_proto_version(client->ssl_context(), TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(client->ssl_context(), suite);
        // Get succeeds whenever a response arrives, whatever its status, so this tests only
        // whether the handshake worked.
        EXPECT_EQ(static_cast<bool>(client->Get("/")), accepted) << suite;
    }
}

TEST_F(MockServerTest, BrokenDownloadResumesWithARange) {
    // The first entry cuts the connection after 100 body bytes, and the empty second entry serves
    // the retry in full.
    Server server = Start(R"({"downloads": {"f.bin": [{"break_after": 100}, {}]}})");
    httplib::Client client("127.0.0.1", server.http_port);
    std::string received;
    int status = 0;
    std::string declared;
    auto result = client.Get(
        "/files/f.bin", {{"Range", "bytes=0-"}},
        [&](const httplib::Response& response) {
            status = response.status;
            declared = response.get_header_value("Content-Length");
            return true;
        },
        [&](const char* data, size_t length) {
            received.append(data, length);
            return true;
        });
    EXPECT_FALSE(result) << "the connection should break";
    EXPECT_EQ(status, 206);
    // The cut 206 answer still declares all 5000 bytes, which is why the client sees a short read
    // and fails.
    EXPECT_EQ(declared, "5000");
    EXPECT_EQ(received, file_content_.substr(0, 100));

    // The retry asks for the rest from byte 100, the point where the first answer broke off.
    result = client.Get("/files/f.bin", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 206);
    EXPECT_EQ(result->get_header_value("Content-Range"), "bytes 100-4999/5000");
    EXPECT_EQ(received + result->body, file_content_);

    // File requests pass no signature check, so signature_ok is null in their log lines.
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["path"], "/files/f.bin");
    EXPECT_EQ(lines[1]["headers"]["range"], "bytes=100-");
    EXPECT_EQ(lines[1]["signature_ok"], nullptr);
    EXPECT_EQ(lines[1]["status"], 206);
}

TEST_F(MockServerTest, DownloadAnswersFollowTheRangeAndThePlan) {
    struct Case {
        const char* plan;
        const char* range;  // nullptr: no Range header
        int status;
        size_t first_byte;  // of the body within the file; npos: not file content
        const char* content_range;
    };
    const size_t npos = std::string::npos;
    const Case cases[] = {
        {"{}", nullptr, 200, 0, ""},
        {"{}", "bytes=0-", 206, 0, "bytes 0-4999/5000"},
        {"{}", "bytes=4990-", 206, 4990, "bytes 4990-4999/5000"},
        {"{}", "bytes=5000-", 416, npos, "bytes */5000"},
        {"{}", "bytes=1-2", 416, npos, "bytes */5000"},
        {R"({"ignore_ranges": true})", "bytes=10-", 200, 0, ""},
        {R"({"status": 404})", "bytes=10-", 404, npos, ""},
        {R"({"status": 503})", nullptr, 503, npos, ""},
    };
    for (const Case& c : cases) {
        // A fresh server per case, so the case's plan is the first entry of its list; the previous
        // server goes away with its object at the end of the loop body.
        Server server = Start(std::string(R"({"downloads": {"f.bin": [)") + c.plan + "]}}");
        httplib::Client client("127.0.0.1", server.http_port);
        httplib::Headers headers;
        if (c.range != nullptr) headers.emplace("Range", c.range);
        auto result = client.Get("/files/f.bin", headers);
        std::string what = std::string(c.plan) + " " + (c.range ? c.range : "no range");
        ASSERT_TRUE(result) << what;
        EXPECT_EQ(result->status, c.status) << what;
        EXPECT_EQ(result->get_header_value("Content-Range"), c.content_range) << what;
        if (c.first_byte != npos) {
            EXPECT_EQ(result->body, file_content_.substr(c.first_byte)) << what;
        }
    }
}

TEST_F(MockServerTest, NamesOutsideTheDirectoryAreRefused) {
    Server server = Start("{}");
    httplib::Client client("127.0.0.1", server.http_port);
    // A .. segment, written plainly or percent-encoded, and an empty name get 400. The link out of
    // the directory gets 404 like a missing file, and so does any path outside /files.
    const std::pair<const char*, int> requests[] = {
        {"/files/../secret.txt", 400},
        {"/files/%2e%2e/secret.txt", 400},
        {"/files/..%2fsecret.txt", 400},
        {"/files/..%5csecret.txt", 400},
        {"/files/link.txt", 404},
        {"/files/", 400},
        {"/secret.txt", 404},
        {"/files/missing.bin", 404},
    };
    for (const auto& [path, status] : requests) {
        auto result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, status) << path;
        // outside is a word from secret.txt, so its content must not appear in any answer.
        EXPECT_EQ(result->body.find("outside"), std::string::npos) << path;
    }
}

TEST_F(MockServerTest, InstancesOnTwoAddressesShareAPort) {
    Server first = Start("{}", "127.0.0.2");
    // The second server asks for the port the first one got, on another loopback address.
    Server second = Start("{}", "127.0.0.3", first.https_port);
    ASSERT_EQ(second.https_port, first.https_port) << second.process->Output();
    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        // The certificate names localhost, not these addresses; this test is about binding.
        httplib::SSLClient client(address, first.https_port);
        client.enable_server_certificate_verification(false);
        ASSERT_TRUE(client.Get("/")) << address;
    }
    // The log's server field shows which instance took each request.
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["server"], "127.0.0.2:" + std::to_string(first.https_port));
    EXPECT_EQ(lines[1]["server"], "127.0.0.3:" + std::to_string(first.https_port));
}

TEST_F(MockServerTest, StopSignalsEndItCleanly) {
    // SIGINT and SIGTERM must each end the server with exit status 0 within ten seconds, even with
    // a client's connection still open.
    for (int signal : {SIGINT, SIGTERM}) {
        Server server = Start("{}");
        auto client = Client(server);
        ASSERT_TRUE(client->Get("/"));  // leaves a kept-alive connection open
        server.process->Signal(signal);
        EXPECT_EQ(server.process->WaitForExit(std::chrono::seconds(10)), 0) << signal;
    }
}

}  // namespace
