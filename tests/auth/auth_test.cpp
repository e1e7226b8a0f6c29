// The signature filters and the info routes on a real server, with a provisioned secret key and
// signatures computed independently of the agent's own signing code.
#include "api/auth.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "api/info_api.h"
#include "api/request_data.h"
#include "api/server.h"
#include "host/registry.h"
#include "support/child_process.h"
#include "support/hmac.h"
#include "support/temp_root.h"

namespace {

// The secret is written to a file and provisioned through the host tool's init command. Tests sign
// with their own HMAC helper, so any mismatch with the agent's signing shows up.
const std::string kKey = "k3y-0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab";

std::string Hmac(const std::string& text) { return testing_support::HmacSha256Hex(kKey, text); }

// Milliseconds since the epoch, the unit of every timestamp these tests send.
long long NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Suite-wide fixture: the key is provisioned once, and one server on one port serves every test.
// The objects are static raw pointers so they live from SetUpTestSuite to TearDownTestSuite.
// Reached only counts requests that got past the filters and answers "reached".
class AuthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new testing_support::TempRoot();
        std::ofstream(root_->path() / "sk") << kKey << '\n';
        testing_support::ChildProcess init(ZUVHOST_PATH,
                                           {"init", "--sk-file", (root_->path() / "sk").string()},
                                           root_->path() / "init.txt");
        ASSERT_EQ(init.WaitForExit(std::chrono::seconds(30)), 0) << init.Output();

        router_ = new api::Router();
        router_->Group("/app/script", api::auth)
            .POST("/cancel", Reached)
            .GET("/task-result", Reached);
        router_->Group("/app/block-list", api::internalAuth).POST("/getAppIsOrNotIn", Reached);
        api::RouteGroup info = router_->Group("/app/info");
        api::InfoApi().handle(info);
        server_ = new api::Server(*router_);
        port_ = *api::GetTcpAddr();
        ASSERT_TRUE(server_->Listen(port_).ok());
        thread_ = new std::thread([] { server_->Serve(); });
    }
    // Stop comes before join so Serve returns. The server is deleted before the router it was
    // built on.
    static void TearDownTestSuite() {
        server_->Stop();
        thread_->join();
        delete thread_;
        delete server_;
        delete router_;
        delete root_;
    }
    static void Reached(const httplib::Request&, httplib::Response& response) {
        ++reached_;
        response.set_content("reached", "text/plain");
    }

    httplib::Result PostJson(const std::string& path, const nlohmann::json& body) {
        return Client().Post(path.c_str(), body.dump(), "application/json");
    }
    httplib::Client Client() { return httplib::Client("127.0.0.1", port_); }

    static inline testing_support::TempRoot* root_ = nullptr;
    static inline api::Router* router_ = nullptr;
    static inline api::Server* server_ = nullptr;
    static inline std::thread* thread_ = nullptr;
    static inline int port_ = 0;
    static inline std::atomic<int> reached_ = 0;
};

// Signed fields are accepted anywhere up to at least 29 minutes old, and even an hour ahead, but
// rejected at 31 minutes with NRV.001. The signature must be lower-case hex (NRV.002). A timestamp
// sent as a JSON number instead of a string fails with NRV.004.
TEST_F(AuthTest, AuthChecksTimestampAndSignatureOverSortedValues) {
    struct Case {
        const char* what;
        long long age_ms;
        bool numeric_timestamp;
        bool upper_case;
        bool wrong;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"fresh", 0, false, false, false, 200, nullptr},
        {"29 minutes old", 29 * 60000, false, false, false, 200, nullptr},
        {"an hour ahead", -3600000, false, false, false, 200, nullptr},
        {"31 minutes old", 31 * 60000, false, false, false, 400, "ZUV.NRV.001"},
        {"wrong signature", 0, false, false, true, 400, "ZUV.NRV.002"},
        {"upper-case signature", 0, false, true, false, 400, "ZUV.NRV.002"},
        {"numeric time stamp", 0, true, false, false, 400, "ZUV.NRV.004"},
    };
    for (const Case& c : cases) {
        std::string timestamp = std::to_string(NowMillis() - c.age_ms);
        nlohmann::json body = {{"taskId", "t-1"}, {"count", 3},        {"nonce", "ab"},
                               {"Zeta", true},    {"contents", {"x"}}, {"ratio", 0.5}};
        body["timestamp"] =
            c.numeric_timestamp ? nlohmann::json(std::stoll(timestamp)) : nlohmann::json(timestamp);
        // Names in byte order: Zeta, count, nonce, ratio, taskId, timestamp ("contents" left out).
        std::string signature = Hmac("true3ab0.5t-1" + timestamp);
        if (c.upper_case) {
            for (char& ch : signature) ch = static_cast<char>(std::toupper(ch));
        }
        // Changes only the first hex digit, so the signature stays well formed but no longer
        // matches.
        if (c.wrong) signature[0] = signature[0] == 'a' ? 'b' : 'a';
        body["signature"] = signature;

        int before = reached_;
        auto answer = PostJson("/app/script/cancel", body);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what;
        // reached_ must grow by exactly one on 200 and not at all on a refusal, proving the filter
        // stopped the request.
        EXPECT_EQ(reached_ - before, c.status == 200 ? 1 : 0) << c.what;
        if (c.code != nullptr) {
            auto reply = nlohmann::json::parse(answer->body);
            EXPECT_EQ(reply["status"], c.code) << c.what;
            // Refusals are JSON objects whose first key is "error", and they also carry the code
            // under "status".
            EXPECT_EQ(answer->body.rfind("{\"error\":", 0), 0u) << answer->body;
        }
    }
}

// For a GET the signed values come from the query, sorted by name: index "1", recordId "r", taskId
// "t", then the timestamp, giving "1rt" followed by the timestamp. A body that is not JSON, is an
// array, or has a null timestamp is refused with NRV.004.
TEST_F(AuthTest, AuthSignsGetParametersAndRefusesUnreadableBodies) {
    std::string timestamp = std::to_string(NowMillis());
    std::string query =
        "/app/script/task-result?taskId=t&recordId=r&index=1&timestamp=" + timestamp +
        "&signature=" + Hmac("1rt" + timestamp);
    auto answer = Client().Get(query.c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    for (const std::string& body :
         {std::string("{not json"), std::string("[1,2]"), std::string("{\"timestamp\":null}")}) {
        auto refused = Client().Post("/app/script/cancel", body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << body;
        EXPECT_EQ(nlohmann::json::parse(refused->body)["status"], "ZUV.NRV.004") << body;
    }
}

// internalAuth reads the timestamp and signature headers, and the signature is the HMAC of the
// timestamp alone. Its window for the past is far tighter than auth's: a timestamp 1.5 seconds old
// is refused, while one an hour ahead passes. Missing headers also give 401.
TEST_F(AuthTest, InternalAuthChecksTheHeaders) {
    auto post = [&](long long age_ms, bool sign_right) {
        std::string timestamp = std::to_string(NowMillis() - age_ms);
        httplib::Headers headers = {{"timestamp", timestamp},
                                    {"signature", sign_right ? Hmac(timestamp) : Hmac("x")}};
        return Client().Post("/app/block-list/getAppIsOrNotIn", headers, "{}", "application/json");
    };
    EXPECT_EQ(post(0, true)->status, 200);
    EXPECT_EQ(post(-3600000, true)->status, 200);
    auto stale = post(1500, true);
    EXPECT_EQ(stale->status, 401);
    EXPECT_EQ(stale->body, R"({"error":"Missing Authorization Header"})");
    EXPECT_EQ(post(0, false)->status, 401);
    EXPECT_EQ(Client().Post("/app/block-list/getAppIsOrNotIn", "{}", "application/json")->status,
              401);
}

TEST_F(AuthTest, InfoRoutesAnswerVersionAndTheCurrentManagerAddress) {
    auto version = Client().Get("/app/info/version?x=1");
    ASSERT_TRUE(version);
    auto reply = nlohmann::json::parse(version->body);
    EXPECT_EQ(reply["version"], "1.2.19");
    EXPECT_EQ(reply["buildnumber"], "20250609171642");
    EXPECT_TRUE(reply.contains("runTime"));

    EXPECT_EQ(Client().Get("/app/info/manager-ip")->body, R"({"ip":"127.0.0.1"})");
    auto tolvar =
        host::registry::Key::Open(host::registry::Root::LocalMachine, "SOFTWARE\\VELNOR\\Tolvar");
    ASSERT_TRUE(tolvar->SetValue("headerHostIp", host::registry::Value::String("10.9.8.7")).ok());
    EXPECT_EQ(Client().Get("/app/info/manager-ip")->body, R"({"ip":"10.9.8.7"})");
}

// Accepts one optional sign followed by decimal digits only. The empty string, exponent notation,
// a double sign, trailing letters and a leading space are all rejected, as is a 20-digit value
// beyond the int64 range.
TEST(TimestampText, OnlyWholeDecimalNumbersWithOneSign) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"1715000000000", 1715000000000},
        {"-5", -5},
        {"+7", 7},
        {"", std::nullopt},
        {"1.7e+12", std::nullopt},
        {"+-5", std::nullopt},
        {"12a", std::nullopt},
        {"<nil>", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(api::ParseTimestamp(text), expected) << text;
}

}  // namespace
