// The block-list store on the agent's database: statements, exact matching, refused rows and
// the text form of its times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "blocklist/provisioned_root.h"
#include "core/database.h"
#include "dao/app_block_list_dao.h"
#include "dao/time_text.h"

namespace {

using dao::AppBlockListItem;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { blocklist_testing::EmptyStore(); }

    // Records a lookup error as a failure but still returns whatever ids the rows hold.
    std::vector<std::string> RuleIds(const dao::Rows& rows) {
        EXPECT_TRUE(rows.error.ok()) << rows.error.Text();
        std::vector<std::string> ids;
        for (const AppBlockListItem& item : rows.items) ids.push_back(item.RuleId);
        return ids;
    }

    dao::AppBlockListDao store_ = dao::NewAppBlockListDao();
};

TEST_F(StoreTest, LookupsWithoutAnyNonEmptyValueRunNoStatement) {
    // Without the table every statement fails: only a lookup that runs none can succeed.
    ASSERT_TRUE(database::Get().Exec("DROP TABLE app_block_list").ok());
    dao::Rows product = store_.FindByProductRule("", "", "", "");
    dao::Rows path = store_.FindByPathRule({"", ""});
    dao::Rows with_value = store_.FindByProductRule("", "", "a.exe", "");
    ASSERT_TRUE(store_.createTable().ok());

    EXPECT_TRUE(product.error.ok());
    EXPECT_TRUE(product.items.empty());
    EXPECT_TRUE(path.error.ok());
    EXPECT_TRUE(path.items.empty());
    EXPECT_FALSE(with_value.error.ok());
}

TEST_F(StoreTest, AddReturnsTheRowNumberAndWritesBothTimesAsText) {
    auto before = std::chrono::system_clock::now();
    auto first = store_.Add({.RuleId = "r1", .FileName = "a.exe", .Source = "SYSTEM"});
    // The second add gives Id 99, yet gets the first row number plus one; the returned Id is the
    // store's own.
    auto second = store_.Add({.Id = 99, .RuleId = "r2", .FilePath = "C:/A", .Source = "S"});
    ASSERT_TRUE(first.ok()) << first.error().Text();
    ASSERT_TRUE(second.ok()) << second.error().Text();
    EXPECT_EQ(second->Id, first->Id + 1);

    auto texts = database::Get().Query("SELECT created, UpgradeTime FROM app_block_list");
    ASSERT_TRUE(texts.ok());
    // Date, a space, the time, an optional fraction of one to nine digits with no trailing zero,
    // then a ±hh:mm offset.
    std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{0,8}[1-9])?[+-]\d\d:\d\d)");
    for (const database::Row& row : *texts) {
        for (const database::Value& value : row) {
            EXPECT_TRUE(std::regex_match(std::get<std::string>(value), form))
                << std::get<std::string>(value);
        }
    }
    dao::Rows found = store_.FindByProductRule("", "", "a.exe", "");
    ASSERT_EQ(found.items.size(), 1u);
    const AppBlockListItem& row = found.items[0];
    EXPECT_EQ(row.Id, first->Id);
    EXPECT_EQ(row.Source, "SYSTEM");
    EXPECT_GE(row.Created, std::chrono::floor<std::chrono::seconds>(before));
    EXPECT_LE(row.Created, row.UpgradeTime);
    EXPECT_LE(row.UpgradeTime, std::chrono::system_clock::now());
}

TEST_F(StoreTest, LookupsCompareExactlyAndSelectByAnyGivenAttribute) {
    ASSERT_TRUE(store_.Add({.RuleId = "pub", .Publisher = "Pub"}).ok());
    ASSERT_TRUE(store_.Add({.RuleId = "file", .FileName = "App.exe"}).ok());
    ASSERT_TRUE(store_.Add({.RuleId = "ver", .ProductName = "P", .Version = "1.0"}).ok());
    ASSERT_TRUE(store_.Add({.RuleId = "empty", .Source = "S"}).ok());
    ASSERT_TRUE(store_.Add({.RuleId = "dir", .FilePath = "C:/Apps"}).ok());

    using Ids = std::vector<std::string>;
    EXPECT_EQ(RuleIds(store_.FindByProductRule("", "", "app.exe", "")), Ids{});
    EXPECT_EQ(RuleIds(store_.FindByProductRule("", "", "App.exe", "")), Ids{"file"});
    // Every non-empty argument selects on its own: Pub finds "pub" and App.exe finds "file", in
    // insertion order. Empty arguments select nothing, which is why "empty" never appears.
    EXPECT_EQ(RuleIds(store_.FindByProductRule("Pub", "", "App.exe", "9")), (Ids{"pub", "file"}));
    EXPECT_EQ(RuleIds(store_.FindByProductRule("", "", "", "1.0")), Ids{"ver"});
    // Path lookups compare each candidate exactly: no prefix, case or trailing-slash variant of
    // C:/Apps matches. The empty candidate below does not select rows whose filePath is empty.
    EXPECT_EQ(RuleIds(store_.FindByPathRule({"C:", "C:/", "C:/apps", "C:/Apps/"})), Ids{});
    EXPECT_EQ(RuleIds(store_.FindByPathRule({"", "C:/Apps"})), Ids{"dir"});
}

TEST_F(StoreTest, ARepeatedRuleIdIsRefusedAndTheFirstRowStays) {
    ASSERT_TRUE(store_.Add({.RuleId = "same", .FileName = "first.exe", .Source = "A"}).ok());
    // The repeated RuleId breaks a uniqueness constraint, and the error message names it.
    auto again = store_.Add({.RuleId = "same", .FileName = "second.exe", .Source = "B"});
    EXPECT_FALSE(again.ok());
    EXPECT_NE(again.error().message().find("UNIQUE"), std::string::npos) << again.error().Text();
    EXPECT_EQ(RuleIds(store_.FindByProductRule("", "", "first.exe", "")),
              std::vector<std::string>{"same"});
    EXPECT_TRUE(store_.FindByProductRule("", "", "second.exe", "").items.empty());
}

TEST_F(StoreTest, ValuesWithSqlInThemAreStoredAndMatchedVerbatim) {
    ASSERT_TRUE(store_.Add({.RuleId = "plain", .FileName = "x.exe"}).ok());
    // Quotes, SQL fragments, LIKE wildcards and a placeholder character. Each lookup finds exactly
    // its own row and source, so none of them is read as SQL or as a pattern.
    const std::string values[] = {
        "x' OR '1'='1", "a\"; DROP TABLE app_block_list; --", "%", "_", "?", "C:\\a\\'b'",
    };
    for (size_t i = 0; i < std::size(values); ++i) {
        ASSERT_TRUE(
            store_.Add({.RuleId = values[i], .FileName = values[i], .Source = std::to_string(i)})
                .ok());
    }
    for (size_t i = 0; i < std::size(values); ++i) {
        dao::Rows found = store_.FindByProductRule("", "", values[i], "");
        ASSERT_EQ(found.items.size(), 1u) << values[i];
        EXPECT_EQ(found.items[0].RuleId, values[i]);
        EXPECT_EQ(found.items[0].Source, std::to_string(i));
    }
}

// The lookups' statements, as the store runs them, never read the whole table.
TEST_F(StoreTest, LookupsUseAnIndexForEveryTerm) {
    // These condition texts are meant to match the statements the store runs; an index on each
    // column keeps every plan step from being a SCAN.
    const std::pair<std::string, int> lookups[] = {
        {"publisher=? or productName=? or fileName=? or version=?", 4},
        {"fileName=?", 1},
        {"filePath=? or filePath=? or filePath=? or filePath=?", 4},
    };
    for (const auto& [conditions, count] : lookups) {
        auto plan = database::Get().Query(
            "EXPLAIN QUERY PLAN SELECT * FROM app_block_list where " + conditions,
            std::vector<database::Value>(count, std::string("x")));
        ASSERT_TRUE(plan.ok()) << plan.error().Text();
        for (const database::Row& step : *plan) {
            const auto& detail = std::get<std::string>(step.back());
            EXPECT_FALSE(detail.starts_with("SCAN")) << conditions << ": " << detail;
        }
    }
}

TEST_F(StoreTest, ATransactionThatFailsLeavesNoRows) {
    // The callback adds a row and then returns an error. The transaction hands that error back and
    // rolls back the row.
    zuv::Error failed = store_.Transaction([](const dao::AppBlockListDao& tx) {
        if (auto added = tx.Add({.RuleId = "r", .FileName = "t.exe"}); !added.ok()) {
            return added.error();
        }
        return zuv::Error("stop");
    });
    EXPECT_EQ(failed.message(), "stop");
    EXPECT_TRUE(store_.FindByProductRule("", "", "t.exe", "").items.empty());
}

TEST(TimeText, LocalTimeWithOffsetAndShortestFraction) {
    using namespace std::chrono;
    const sys_days day = year{2024} / May / 6;
    struct Case {
        const char* zone;
        system_clock::time_point time;
        const char* text;
    };
    // Zones use POSIX TZ signs, which are inverted: "XYZ-5:30" is UTC+05:30, so 01:02:03.120 UTC
    // reads 06:32:03.12, the trailing zero dropped. "ABC+3" is UTC-03:00, which moves the time to
    // the previous day. One nanosecond gives all nine fraction digits.
    const Case cases[] = {
        {"XYZ-5:30", day + hours(1) + minutes(2) + seconds(3) + milliseconds(120),
         "2024-05-06 06:32:03.12+05:30"},
        {"ABC+3", day + hours(1) + seconds(3), "2024-05-05 22:00:03-03:00"},
        {"UTC0", day + nanoseconds(1), "2024-05-06 00:00:00.000000001+00:00"},
    };
    // The process's TZ is saved so it can be restored, and tzset makes it take effect again after
    // the loop.
    const char* saved = std::getenv("TZ");
    for (const Case& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(dao::TimeText(c.time), c.text) << c.zone;
        auto read = dao::ParseTimeText(c.text);
        ASSERT_TRUE(read.ok()) << c.text;
        EXPECT_EQ(*read, c.time) << c.text;
    }
    saved != nullptr ? ::setenv("TZ", saved, 1) : ::unsetenv("TZ");
    ::tzset();
    // Refused: empty text, no offset, a "T" separator, a day its month lacks, a dot without
    // digits, ten fraction digits, and an offset without a colon.
    for (const char* bad : {"", "2024-05-06 06:32:03", "2024-05-06T06:32:03+00:00",
                            "2024-02-30 00:00:00+00:00", "2024-05-06 06:32:03.+00:00",
                            "2024-05-06 06:32:03.1234567890+00:00", "2024-05-06 06:32:03+0000"}) {
        EXPECT_FALSE(dao::ParseTimeText(bad).ok()) << bad;
    }
}

}  // namespace
