// Server rules through the service into the store, and the lookups that decide which rule
// blocks a program; the replacement of the list while lookups run.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "blocklist/provisioned_root.h"
#include "core/database.h"
#include "service/app_block_list_service.h"

namespace {

using blocklist_testing::Items;
using blocklist_testing::PathRuleJson;
using blocklist_testing::ProductRuleJson;
using nlohmann::json;

class MatchingTest : public ::testing::Test {
protected:
    // The store lives in the program-wide root, so each test empties it first.
    void SetUp() override { blocklist_testing::EmptyStore(); }

    service::AppBlockListService service_ = service::NewAppBlockListService();
};

TEST_F(MatchingTest, RulesBlockProgramsByProductThenByPath) {
    // The provisioned system is Windows 10 on amd64.
    json rules = json::array({
        ProductRuleJson("proc", "S-proc", {{"process_name", "only.exe"}}),
        ProductRuleJson(
            "star", "S-star",
            {{"publisher", "*"}, {"product_name", "*"}, {"process_name", "*"}, {"version", "*"}}),
        ProductRuleJson("full", "S-full",
                        {{"publisher", "Pub"}, {"product_name", "Prod"}, {"version", "1.0"}}),
        ProductRuleJson("inner-star", "S-inner", {{"process_name", "a*.exe"}}),
        ProductRuleJson("sys7", "SYSTEM",
                        {{"process_name", "sys7.exe"}, {"support_os", "windows_7_amd64"}}),
        ProductRuleJson("custom7", "CUSTOM",
                        {{"process_name", "custom7.exe"}, {"support_os", "windows_7_amd64"}}),
        ProductRuleJson("sys10", "SYSTEM",
                        {{"process_name", "sys10.exe"}, {"support_os", "windows_10_amd64"}}),
        ProductRuleJson("win", "SYSTEM", {{"process_name", "win.exe"}, {"support_os", "windows"}}),
        ProductRuleJson("both-product", "S-product", {{"process_name", "both.exe"}}),
        PathRuleJson("both-path", "S-path", "C:\\Both"),
        PathRuleJson("apps", "S-apps", "C:\\Apps"),
        PathRuleJson("tools", "S-tools", "D:\\Tools\\"),
        PathRuleJson("pf", "S-pf", "C:\\Program Files\\App"),
        PathRuleJson("noslash", "S-noslash", "noslash.exe"),
        PathRuleJson("any-path", "S-any-path", "*"),
        {{"id", "other"},
         {"rule_source", "S-other"},
         {"rule", {{"scope", "REGISTRY"}, {"product_rule", {{"process_name", "other.exe"}}}}}},
        ProductRuleJson("proc", "S-dup", {{"process_name", "dup.exe"}}),
    });
    // The last rule repeats the id "proc". The dup.exe case below shows that the first stored rule
    // with that id stays and the later one is dropped.
    service_.BatchAdd(Items(rules));

    struct Case {
        service::Params program;
        const char* source;
    };
    // Each case gives the expected source, or "" for unblocked. Matching is case-sensitive and
    // exact: "ONLY.exe" and "ab.exe" miss. Every field a product rule gives must match: Pub/Prod
    // at version 2.0 misses. A SYSTEM rule for another system does not block, while a CUSTOM rule
    // with the same system does. A product match wins over a path match. Path rules accept
    // backslashes, doubled backslashes or slashes, but a drive letter must match in case.
    const Case cases[] = {
        {{.Publisher = "Anyone", .ProductName = "X", .FileName = "only.exe", .Version = "9"},
         "S-proc"},
        {{.FileName = "ONLY.exe"}, ""},
        {{.Publisher = "*", .ProductName = "*", .FileName = "*", .Version = "*"}, ""},
        {{.Publisher = "Pub", .ProductName = "Prod", .FileName = "p.exe", .Version = "1.0"},
         "S-full"},
        {{.Publisher = "Pub", .ProductName = "Prod", .Version = "2.0"}, ""},
        {{.Publisher = "Pub", .Version = "1.0"}, ""},
        {{.FileName = "a*.exe"}, "S-inner"},
        {{.FileName = "ab.exe"}, ""},
        {{.FileName = "sys7.exe"}, ""},
        {{.FileName = "custom7.exe"}, "CUSTOM"},
        {{.FileName = "sys10.exe"}, "SYSTEM"},
        {{.FileName = "win.exe"}, "SYSTEM"},
        {{.FileName = "both.exe", .FilePath = "C:\\Both\\both.exe"}, "S-product"},
        {{.FileName = "b.exe", .FilePath = "C:\\Both\\b.exe"}, "S-path"},
        {{.FilePath = "C:\\Apps\\x\\y.exe"}, "S-apps"},
        {{.FilePath = "C:\\Apps\\"}, "S-apps"},
        {{.FilePath = "C:\\Apps"}, "S-apps"},
        {{.FilePath = "C:\\\\Apps\\\\x.exe"}, "S-apps"},
        {{.FilePath = "C:/Apps/x.exe"}, "S-apps"},
        {{.FilePath = "C:\\AppsX\\y.exe"}, ""},
        {{.FilePath = "c:\\apps\\y.exe"}, ""},
        {{.FilePath = "D:\\Tools\\t.exe"}, "S-tools"},
        {{.FilePath = "D:\\Tools"}, ""},
        {{.FilePath = "C:\\Program Files\\App\\app.exe"}, "S-pf"},
        {{.FilePath = "C:\\Program Files\\Application\\app.exe"}, ""},
        {{.FilePath = "C:\\Program\\app.exe"}, ""},
        {{.FilePath = "noslash.exe"}, ""},
        {{.FilePath = "*"}, ""},
        {{.FileName = "other.exe", .FilePath = "E:\\other.exe"}, ""},
        {{.FileName = "dup.exe"}, ""},
        {{}, ""},
    };
    // Further path cases: a rule written with a trailing separator does not block the bare
    // directory ("D:\Tools"). Neither a path rule without a directory nor a "*" path rule blocks
    // anything. The REGISTRY-scoped rule blocks nothing, and an empty program gets "".
    for (const Case& c : cases) {
        EXPECT_EQ(service_.GetBlockSource(c.program), c.source)
            << c.program.FileName << " " << c.program.FilePath << " " << c.program.Publisher;
    }

    // Concatenating all five fields shows that "*" values and the REGISTRY rule are stored as
    // empty text, and that the pf path is stored with forward slashes. sys7 has no row at all: the
    // SYSTEM rule for another system is never stored.
    auto stored = database::Get().Query(
        "SELECT ruleId, publisher || productName || fileName || version || filePath "
        "FROM app_block_list WHERE ruleId IN ('star', 'any-path', 'other', 'sys7', 'pf')");
    ASSERT_TRUE(stored.ok()) << stored.error().Text();
    std::map<std::string, std::string> fields;
    for (const database::Row& row : *stored) {
        fields[std::get<std::string>(row[0])] = std::get<std::string>(row[1]);
    }
    EXPECT_EQ(fields,
              (std::map<std::string, std::string>{
                  {"star", ""}, {"any-path", ""}, {"other", ""}, {"pf", "C:/Program Files/App"}}));
}

TEST_F(MatchingTest, RulesWithOddMembersKeepWhatCanBeRead) {
    json rules = json::array({
        {{"id", "no-rule"}, {"rule_source", "S"}},
        {{"id", 7},
         {"rule_source", "S-num"},
         {"rule",
          {{"scope", "PRODUCT"}, {"product_rule", {{"process_name", "num.exe"}, {"version", 3}}}}}},
        {{"id", "bad-rule"}, {"rule", "PRODUCT"}},
        ProductRuleJson("ok", "S-ok", {{"process_name", "ok.exe"}}),
    });
    // BatchAdd goes on past entries that lack a rule, carry a numeric id or hold a string as their
    // rule; the readable rule after them is still stored.
    service_.BatchAdd(Items(rules));
    EXPECT_EQ(service_.GetBlockSource({.FileName = "ok.exe"}), "S-ok");
    // The rule whose id was a number is stored without one, with the fields that could be read.
    EXPECT_EQ(service_.GetBlockSource({.FileName = "num.exe", .Version = "3"}), "S-num");
}

// A reader keeps asking about a rule that both lists hold while the list is replaced again and
// again: it must never find the store empty or half filled.
TEST_F(MatchingTest, ReplacementIsAtomicForConcurrentLookups) {
    // Builds 2000 rules whose ids and names carry the generation prefix, plus "stay", which both
    // generations share.
    auto list = [](const std::string& generation) {
        json rules = json::array();
        for (int i = 0; i < 2000; ++i) {
            rules.push_back(ProductRuleJson(generation + std::to_string(i), "S",
                                            {{"process_name", generation + std::to_string(i)}}));
        }
        // Last, so that a partly written list lacks it.
        rules.push_back(ProductRuleJson("stay", "S-stay", {{"process_name", "stay.exe"}}));
        return Items(rules);
    };
    const auto first = list("a"), second = list("b");
    // The first generation is in place before the reader starts, so any miss can only come from a
    // replacement.
    ASSERT_TRUE(service_.Replace(first).ok());

    std::atomic<bool> done = false;
    std::atomic<int> lookups = 0, misses = 0;
    std::thread reader([&] {
        // The reader makes its own service object instead of sharing the fixture's.
        service::AppBlockListService own = service::NewAppBlockListService();
        while (!done) {
            // Any other answer counts as a miss: "" means the reader saw the store empty, or
            // filled only up to before "stay".
            if (own.GetBlockSource({.FileName = "stay.exe"}) != "S-stay") ++misses;
            ++lookups;
        }
    });
    for (int round = 0; round < 6; ++round) {
        // Rounds alternate second, first, and so on; round 5 is odd, so the last replacement
        // restores the first generation.
        EXPECT_TRUE(service_.Replace(round % 2 == 0 ? second : first).ok());
        // Let the reader in between two replacements.
        int seen = lookups;
        while (lookups < seen + 2) std::this_thread::yield();
    }
    done = true;
    reader.join();
    EXPECT_EQ(misses, 0) << "of " << lookups << " lookups";
    // After the sixth round the first generation is in place: "a1" is blocked and "b1" is gone.
    EXPECT_EQ(service_.GetBlockSource({.FileName = "a1"}), "S");
    EXPECT_EQ(service_.GetBlockSource({.FileName = "b1"}), "");
}

}  // namespace
