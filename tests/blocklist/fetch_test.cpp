// The rule fetch against the mock management server on 127.0.0.1:8549, in process; and the
// agent itself, which empties the list at start and serves the fetched rules.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <regex>

#include "blocklist/provisioned_root.h"
#include "cron/block_list_task.h"
#include "dao/app_block_list_dao.h"
#include "host/paths.h"
#include "service/app_block_list_service.h"
#include "support/mock_management.h"
#include "support/trace_log.h"

namespace {

using blocklist_testing::PathRuleJson;
using blocklist_testing::ProductRuleJson;
using blocklist_testing::Root;
using nlohmann::json;
using testing_support::MockServer;

// Two of these rules share the id "p1". kFilled shows that only the first is kept: tool.exe is
// blocked as SYSTEM, while second.exe, named only by the repeated id, stays unblocked.
const json kRules = json::array({
    ProductRuleJson("p1", "SYSTEM", {{"process_name", "tool.exe"}, {"support_os", "windows"}}),
    PathRuleJson("d1", "S-dir", "C:\\Apps"),
    ProductRuleJson("p1", "S-second", {{"process_name", "second.exe"}}),
});

// One scripted reply for the mock server: the HTTP status, 200 unless given, and the body.
// StartServer takes a list of them, and the server uses one per request in order, as the
// expectations of the first test show.
json Answer(const json& body, int status = 200) { return {{"status", status}, {"body", body}}; }

class FetchTest : public ::testing::Test {
protected:
    // The root and its database are shared by the whole test program, so each test starts from an
    // empty store.
    void SetUp() override { blocklist_testing::EmptyStore(); }

    void StartServer(const json& answers) {
        // The answers file maps the action path to its scripted replies; the server is then
        // started with the root's certificate, key and the desktop key.
        std::ofstream(Root() / "answers.json") << json{{"/list-app-rules", answers}}.dump();
        server_ = std::make_unique<MockServer>(
            Root(), "127.0.0.1",
            std::vector<std::string>{"--cert", (Root() / "good.pem").string(), "--key",
                                     (Root() / "good.key").string(), "--secret",
                                     blocklist_testing::kKey, "--answers",
                                     (Root() / "answers.json").string()});
        // A fatal failure here only returns from this helper, with the server's output attached.
        ASSERT_TRUE(server_->ready()) << server_->Output();
    }

    // Which of the rules' programs the store blocks, by source.
    std::vector<std::string> Blocked() {
        std::vector<std::string> sources;
        // Three fixed probes: a name for the first "p1" rule, a name for the repeated-id rule, and
        // a path under the path rule. Each yields the blocking source, or "" when nothing blocks
        // it.
        for (const service::Params& program :
             {service::Params{.FileName = "tool.exe"}, service::Params{.FileName = "second.exe"},
              service::Params{.FilePath = "C:\\Apps\\a.exe"}}) {
            sources.push_back(service_.GetBlockSource(program));
        }
        return sources;
    }

    // A fresh service for each test; it reads the same store that cron::getBlockList writes.
    service::AppBlockListService service_ = service::NewAppBlockListService();
    std::unique_ptr<MockServer> server_;
};

const std::vector<std::string> kFilled{"SYSTEM", "", "S-dir"};
const std::vector<std::string> kEmpty{"", "", ""};

TEST_F(FetchTest, AnAnswerWith200ReplacesTheRulesAndOthersKeepThem) {
    // A 200 with three rules, a 500, a 200 with an empty list, and a 200 without "count". The
    // expectations show that each 200 replaces the rules, even with none, that the 500 keeps them,
    // and that a missing count still loads the items.
    StartServer(json::array({Answer({{"count", 3}, {"items", kRules}}), Answer("busy", 500),
                             Answer({{"count", 0}, {"items", json::array()}}),
                             Answer({{"items", kRules}})}));
    const std::vector<std::string>* expected[] = {&kFilled, &kFilled, &kEmpty, &kFilled};
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Each call makes exactly one request to the server.
        cron::getBlockList();
        EXPECT_EQ(Blocked(), *expected[i]) << "fetch " << i + 1;
    }
    auto requests = server_->Requests();
    // One request per fetch, so no failed fetch is retried.
    ASSERT_EQ(requests.size(), std::size(expected));
    for (const json& request : requests) {
        EXPECT_EQ(request["method"], "GET");
        EXPECT_EQ(request["action"], "/list-app-rules");
        EXPECT_EQ(request["signature_ok"], true);
        // The query carries sid, a 13-digit millisecond time stamp, service and subtype, in that
        // order.
        EXPECT_TRUE(std::regex_match(request["query_text"].get<std::string>(),
                                     std::regex(R"(sid=desktop-0001&timestamp=\d{13})"
                                                R"(&service=vdi&subtype=lxn)")))
            << request["query_text"];
    }

    // No server answers: the rules stay.
    server_->Stop();
    // With the server stopped the fetch cannot connect, and the store keeps what the last 200 gave
    // it.
    cron::getBlockList();
    EXPECT_EQ(Blocked(), kFilled);
}

TEST_F(FetchTest, AnAnswerWith200ThatIsNotJsonEmptiesTheRules) {
    // The second reply is a 200 whose body is not a rule object; unlike the 500 above, it clears
    // the store.
    StartServer(json::array({Answer({{"items", kRules}}), Answer("<html>busy</html>")}));
    cron::getBlockList();
    EXPECT_EQ(Blocked(), kFilled);
    cron::getBlockList();
    EXPECT_EQ(Blocked(), kEmpty);
}

TEST_F(FetchTest, TheAgentStartsWithAnEmptyListAndServesTheFetchedRules) {
    // A rule left from an earlier run, which the server no longer lists.
    ASSERT_TRUE(service_.Dao.Add({.RuleId = "old", .FileName = "old.exe", .Source = "S"}).ok());
    StartServer(json::array({Answer({{"items", kRules}})}));
    testing_support::ChildProcess agent(AGENT_PATH, {}, Root() / "agent.txt");
    ASSERT_TRUE(agent.started());

    json published;
    // Polls until the agent has written its env file with an httpPort string. Parsing without
    // exceptions turns a missing or half-written file into a non-object, so the wait simply tries
    // again.
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        published = json::parse(
            testing_support::ReadAll(host::MapPath("C:\\Program Files\\ZUVMovaraAgent\\env")),
            nullptr, false);
        return published.is_object() && published["httpPort"].is_string();
    })) << agent.Output();
    httplib::Client client("127.0.0.1", std::stoi(published["httpPort"].get<std::string>()));
    // Signs a fresh time stamp for each request. Yields isInBlockList, or null when the request
    // fails or the status is not 200.
    auto ask = [&](const json& program) {
        std::string timestamp = blocklist_testing::TimestampAgo(0);
        auto answer = client.Post(
            "/app/block-list/getAppIsOrNotIn",
            {{"timestamp", timestamp}, {"signature", blocklist_testing::Sign(timestamp)}},
            program.dump(), "application/json");
        return answer && answer->status == 200 ? json::parse(answer->body)["isInBlockList"]
                                               : json(nullptr);
    };
    // Waits because the agent fetches its rules after it starts; until then tool.exe is not yet
    // blocked.
    EXPECT_TRUE(testing_support::WaitUntil([&] {
        return ask({{"fileName", "tool.exe"}}) == "1";
    })) << agent.Output();
    EXPECT_EQ(ask({{"filePath", "C:\\Apps\\x\\y.exe"}}), "1");
    // A path rule matches only at a directory boundary: C:\Apps\x\y.exe is under C:\Apps, but
    // C:\AppsX\y.exe is not.
    EXPECT_EQ(ask({{"filePath", "C:\\AppsX\\y.exe"}}), "0");
    // The rule added before start-up is gone, so the agent emptied the list before loading the
    // fetched rules.
    EXPECT_EQ(ask({{"fileName", "old.exe"}}), "0");
    EXPECT_EQ(ask({{"fileName", "second.exe"}}), "0");
    // The start-up's drop of the old table, logged with its outcome.
    EXPECT_TRUE(std::regex_search(testing_support::TraceLogs("BlockList_"),
                                  std::regex(R"(main\.cpp:\d+[^\n]*\[<nil>\])")));
}

}  // namespace
