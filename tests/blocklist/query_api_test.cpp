// The block-list query endpoint on a real server with the agent's router, signed as local
// components sign (HMAC-SHA256 of the time stamp, computed here), and the publisher rewrite.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <thread>

#include "api/api.h"
#include "api/app_block_list_api.h"
#include "api/server.h"
#include "blocklist/provisioned_root.h"
#include "service/app_block_list_service.h"

namespace {

using blocklist_testing::PathRuleJson;
using blocklist_testing::ProductRuleJson;
using blocklist_testing::Sign;
using blocklist_testing::TimestampAgo;
using nlohmann::json;

// The rule below stores the publisher in this space form; the comma form is rewritten into it by
// api::transformPublisher before matching.
const std::string kSpaceFormPublisher =
    "CN = Example Co., Ltd. O = Example Co., Ltd. L = City C = CN";
const std::string kCommaFormPublisher =
    R"(CN="Example Co., Ltd.", O="Example Co., Ltd.", L=City, C=CN)";

// The tip fields of a reply are arrays of UTF-16 code units ending in 0, so the expected text is
// put into the same shape. A two-unit string gives three numbers, the last one 0.
json Units(const std::u16string& text) {
    json units = json::array();
    for (char16_t unit : text) units.push_back(static_cast<int>(unit));
    units.push_back(0);
    return units;
}

class QueryApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale is set to en-US before the rules are added, since other tests leave the
        // registry value changed. The server then listens on a picked port and serves on its own
        // thread, which TearDown stops and joins.
        blocklist_testing::EmptyStore();
        blocklist_testing::SetLocale("en-US");
        service::NewAppBlockListService().BatchAdd(blocklist_testing::Items(json::array({
            ProductRuleJson("sys", "SYSTEM",
                            {{"process_name", "blocked.exe"}, {"support_os", "windows"}}),
            ProductRuleJson("admin", "CUSTOM", {{"process_name", "custom.exe"}}),
            ProductRuleJson("pub", "S-pub", {{"publisher", kSpaceFormPublisher}}),
            PathRuleJson("apps", "S-apps", "C:\\Apps"),
        })));
        router_ = api::Api().GetRouter();
        server_ = std::make_unique<api::Server>(router_);
        auto port = api::PickPort();
        ASSERT_TRUE(port.ok());
        port_ = *port;
        ASSERT_TRUE(server_->Listen(port_).ok());
        serving_ = std::thread([this] { server_->Serve(); });
    }
    void TearDown() override {
        server_->Stop();
        serving_.join();
    }

    // A new client per call, sending exactly the given headers.
    httplib::Result Post(const std::string& body, httplib::Headers headers) {
        httplib::Client client("127.0.0.1", port_);
        return client.Post("/app/block-list/getAppIsOrNotIn", headers, body, "application/json");
    }
    httplib::Result PostSigned(const std::string& body) {
        std::string timestamp = TimestampAgo(0);
        return Post(body, {{"timestamp", timestamp}, {"signature", Sign(timestamp)}});
    }
    // Records a failed request or a non-200 status but still returns, null when there was no
    // answer, so one bad case does not end the test.
    json Ask(const json& program) {
        auto answer = PostSigned(program.dump());
        EXPECT_TRUE(answer);
        if (!answer) return nullptr;
        EXPECT_EQ(answer->status, 200);
        return json::parse(answer->body);
    }

    api::Router router_;
    std::unique_ptr<api::Server> server_;
    std::thread serving_;
    int port_ = 0;
};

TEST_F(QueryApiTest, AnswersWhetherBlockedWithTipsInTheDesktopLanguage) {
    auto not_blocked = PostSigned(R"({"fileName":"free.exe","filePath":"C:\\AppsX\\y.exe"})");
    ASSERT_TRUE(not_blocked);
    // An unblocked answer has null tips, and both isInBlockList and status are strings.
    EXPECT_EQ(not_blocked->body,
              R"({"errTip":null,"errTipTitle":null,"isInBlockList":"0","status":"200"})");

    struct Case {
        const char* locale;
        json program;
        std::u16string title;
        std::u16string text;
    };
    const Case cases[] = {
        {"en-US",
         {{"fileName", "blocked.exe"}},
         u"App Control",
         u"No rights restrictions, if necessary, please contact the transport maintenance "
         u"staff."},
        {"en-US",
         {{"fileName", "custom.exe"}},
         u"App Control",
         u"No permission, if necessary, please contact your administrator."},
        {"zh-CN",
         {{"fileName", "blocked.exe"}},
         u"应用管控",
         u"没有权限，如有需要，请联系运维人员"},
        {"zh-CN",
         {{"fileName", "custom.exe"}},
         u"应用管控",
         u"没有权限，如有需要，请联系您的管理员"},
        {"zh-TW",
         {{"fileName", "blocked.exe"}},
         u"App Control",
         u"No rights restrictions, if necessary, please contact the transport maintenance "
         u"staff."},
        {"zh-CN",
         {{"filePath", "C:\\Apps\\x\\y.exe"}},
         u"应用管控",
         u"没有权限，如有需要，请联系您的管理员"},
    };
    // The locale is changed between requests, so the server reads the registry for each request. A
    // SYSTEM-source rule and any other source (CUSTOM, or the path rule's S-apps) get different
    // texts. zh-TW gets the English texts.
    for (const Case& c : cases) {
        blocklist_testing::SetLocale(c.locale);
        json reply = Ask(c.program);
        EXPECT_EQ(reply["isInBlockList"], "1") << c.program;
        EXPECT_EQ(reply["status"], "200");
        EXPECT_EQ(reply["errTipTitle"], Units(c.title)) << c.locale << c.program;
        EXPECT_EQ(reply["errTip"], Units(c.text)) << c.locale << c.program;
    }
    // Restores the locale the fixture starts with.
    blocklist_testing::SetLocale("en-US");
    // Compares against literal unit numbers rather than going through Units.
    EXPECT_EQ(Ask({{"fileName", "blocked.exe"}})["errTipTitle"],
              json({65, 112, 112, 32, 67, 111, 110, 116, 114, 111, 108, 0}));
}

TEST_F(QueryApiTest, APublisherInCommaFormMatchesARuleInSpaceForm) {
    // Comma and space forms of the same publisher both match the space-form rule; changing O in
    // the comma form does not.
    const std::pair<std::string, const char*> cases[] = {
        {kCommaFormPublisher, "1"},
        {kSpaceFormPublisher, "1"},
        {R"(CN="Example Co., Ltd.", O="Other", L=City, C=CN)", "0"},
    };
    for (const auto& [publisher, blocked] : cases) {
        EXPECT_EQ(Ask({{"publisher", publisher}, {"fileName", "x.exe"}})["isInBlockList"], blocked)
            << publisher;
    }
}

TEST_F(QueryApiTest, UnsignedOrStaleRequestsAreRefused) {
    std::string stale = TimestampAgo(5000);
    // No headers, a time stamp without a signature, a valid signature on a stamp five seconds old,
    // and a signature over other text. Each gets 401 and no block answer.
    const httplib::Headers refused[] = {
        {},
        {{"timestamp", TimestampAgo(0)}},
        {{"timestamp", stale}, {"signature", Sign(stale)}},
        {{"timestamp", TimestampAgo(0)}, {"signature", Sign("other")}},
    };
    for (const httplib::Headers& headers : refused) {
        auto answer = Post(R"({"fileName":"blocked.exe"})", headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 401);
        EXPECT_EQ(answer->body.find("isInBlockList"), std::string::npos);
    }
}

TEST_F(QueryApiTest, AMalformedBodyCountsAsTheMembersReadBeforeTheError) {
    // Each malformed body still gets a 200. Empty, broken, unterminated, array and null bodies
    // count as no program. A wrong-typed fileName leaves the filePath match, and an object version
    // leaves the fileName match.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0"},
        {"{not json", "0"},
        {R"({"fileName":"blocked.exe")", "0"},
        {R"(["blocked.exe"])", "0"},
        {"null", "0"},
        {R"({"fileName":5,"filePath":"C:\\Apps\\x.exe"})", "1"},
        {R"({"fileName":"blocked.exe","version":{"major":1}})", "1"},
    };
    for (const auto& [body, blocked] : cases) {
        auto answer = PostSigned(body);
        ASSERT_TRUE(answer) << body;
        EXPECT_EQ(answer->status, 200) << body;
        EXPECT_EQ(json::parse(answer->body)["isInBlockList"], blocked) << body;
    }
}

TEST(TransformPublisher, RewritesTheCommaFormIntoTheSpaceForm) {
    // Each "key=value" pair, split at ", ", becomes "key = value", with the pairs joined by single
    // spaces and surrounding quotes removed. Text without "=" is used as both key and value:
    // "Plain Name" becomes "Plain Name = Plain Name", and empty input becomes " = ".
    const std::pair<std::string, std::string> cases[] = {
        {kCommaFormPublisher, kSpaceFormPublisher},
        {"CN=A", "CN = A"},
        {R"(O=B, CN="Q")", R"(O = B CN = "Q")"},
        {"Plain Name", "Plain Name = Plain Name"},
        {"", " = "},
        // A value that holds "=" is kept whole.
        {"CN=a=b, O=c", "CN = a=b O = c"},
        {R"(CN="x=y, z", O=c)", "CN = x=y, z O = c"},
        {"CN==, O=c", "CN = = O = c"},
        {"CN=a=b", "CN = a=b"},
    };
    for (const auto& [publisher, expected] : cases) {
        EXPECT_EQ(api::transformPublisher(publisher), expected) << publisher;
    }
}

}  // namespace
