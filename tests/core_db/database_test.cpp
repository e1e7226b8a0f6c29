/*
 * Tests database::Handle against a file under a temporary root: bound parameters round-trip every
 * value kind, Execute reports changed-row counts, misused statements are refused, transactions
 * commit or roll back, and the connection is replaced once it is an hour old. The fixture gives
 * the handle a clock lambda that returns now_, so tests age the connection by moving now_ instead
 * of waiting.
 */
#include "core/database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "support/temp_root.h"

namespace {

using database::Row;
using database::Value;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory does not exist yet: the first statement makes it.
        ASSERT_TRUE(db_.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v)").ok());
    }

    // Reads every row ordered by id. On a query error it records a test failure and returns an
    // empty vector rather than dereferencing the failed result.
    std::vector<Row> All() {
        auto rows = db_.Query("SELECT id, v FROM t ORDER BY id");
        EXPECT_TRUE(rows.ok()) << rows.error().Text();
        return rows.ok() ? *rows : std::vector<Row>{};
    }

    testing_support::TempRoot root_;
    // now_ starts at the clock's epoch; only the amounts added to it matter for the connection's
    // age.
    std::chrono::steady_clock::time_point now_{};
    // Declared after root_ and now_, so both exist before the handle is built. The lambda captures
    // this and reads now_ afresh on each call.
    database::Handle db_{root_.path() / "data" / "nrv.db", [this] { return now_; }};
};

TEST_F(DatabaseTest, BoundValuesComeBackUnchanged) {
    // The values cover quote and semicolon characters that would break text-built SQL, multi-byte
    // UTF-8, an empty string distinct from NULL, an integer beyond 2^53 that a double cannot hold
    // exactly, a real, and monostate for NULL. Each must come back equal, so binding must preserve
    // its kind.
    const Value values[] = {
        std::string("O'Brien said \"hi\"; DROP TABLE t; --"),
        std::string("\xe4\xbd\xa0\xe5\xa5\xbd"),
        std::string(""),
        std::int64_t{-9007199254740993},
        2.5,
        std::monostate(),
    };
    std::int64_t id = 0;
    for (const Value& value : values) {
        // ++id gives ids 1 to 6, matching the row order that All returns.
        auto changed = db_.Execute("INSERT INTO t (id, v) VALUES (?, ?)", {++id, value});
        ASSERT_TRUE(changed.ok()) << changed.error().Text();
        EXPECT_EQ(*changed, 1);
    }
    auto rows = All();
    ASSERT_EQ(rows.size(), std::size(values));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1], values[i]) << "row " << i;
    }
}

TEST_F(DatabaseTest, ExecuteCountsChangedRows) {
    for (std::int64_t id : {1, 2, 3}) {
        ASSERT_TRUE(db_.Execute("INSERT INTO t (id, v) VALUES (?, 'x')", {id}).ok());
    }
    // Rows 2 and 3 satisfy id >= 2, so the count is 2. The plain int 2 still binds as a parameter.
    auto changed = db_.Execute("UPDATE t SET v = ? WHERE id >= ?", {std::string("y"), 2});
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(*changed, 2);
}

TEST_F(DatabaseTest, MisusedStatementsAreRefused) {
    struct Case {
        const char* sql;
        std::vector<Value> params;
    };
    // The refused cases are: too few parameters for two placeholders, a parameter with no
    // placeholder, two statements in one string, empty text, a syntax error, and an unknown table.
    const Case cases[] = {
        {"INSERT INTO t (id, v) VALUES (?, ?)", {std::int64_t{1}}},
        {"INSERT INTO t (id) VALUES (1)", {std::int64_t{1}}},
        {"INSERT INTO t (id) VALUES (1); DELETE FROM t", {}},
        {"", {}},
        {"SELEC 1", {}},
        {"SELECT * FROM missing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(db_.Query(c.sql, c.params).ok()) << c.sql;
    }
    // Even the two-statement case must not have run its first INSERT.
    EXPECT_TRUE(All().empty());
    // A trailing semicolon and whitespace after a single statement are accepted.
    EXPECT_TRUE(db_.Query("SELECT 1;  \n").ok());
}

TEST_F(DatabaseTest, TransactionCommitsWhenTheBodySucceeds) {
    // The error the body returns decides the outcome: an ok error commits.
    auto error = db_.Transaction([](database::Connection& c) {
        if (auto e = c.Execute("INSERT INTO t (id, v) VALUES (1, 'a')").error()) return e;
        return c.Execute("INSERT INTO t (id, v) VALUES (2, 'b')").error();
    });
    EXPECT_TRUE(error.ok()) << error.Text();
    EXPECT_EQ(All().size(), 2u);
}

TEST_F(DatabaseTest, FailedTransactionRollsBackAndLeavesTheConnectionUsable) {
    ASSERT_TRUE(db_.Execute("INSERT INTO t (id, v) VALUES (1, 'kept')").ok());
    using Body = std::function<zuv::Error(database::Connection&)>;
    // Both bodies change the table before failing, so "kept" survives only if the changes are
    // rolled back.
    const Body bodies[] = {
        // A statement fails (duplicate key) after another has changed the table.
        [](database::Connection& c) {
            if (auto e = c.Execute("DELETE FROM t").error()) return e;
            if (auto e = c.Execute("INSERT INTO t (id, v) VALUES (5, 'x')").error()) return e;
            return c.Execute("INSERT INTO t (id, v) VALUES (5, 'y')").error();
        },
        // The body's own decision.
        [](database::Connection& c) {
            if (auto e = c.Execute("DELETE FROM t").error()) return e;
            return zuv::Error("changed my mind");
        },
    };
    for (const Body& body : bodies) {
        EXPECT_FALSE(db_.Transaction(body).ok());
        auto rows = All();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][1], Value(std::string("kept")));
    }
    // An exception from the body propagates out of Transaction unchanged, and the DELETE is still
    // undone.
    EXPECT_THROW(db_.Transaction([](database::Connection& c) -> zuv::Error {
        (void)c.Execute("DELETE FROM t");
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(All().size(), 1u);
    // No transaction was left open: a new one begins and commits.
    EXPECT_TRUE(
        db_.Transaction([](database::Connection& c) { return c.Execute("DELETE FROM t").error(); })
            .ok());
    EXPECT_TRUE(All().empty());
}

TEST_F(DatabaseTest, ConnectionIsReplacedOnceAnHourOld) {
    // A temporary table lives only as long as the connection that made it.
    ASSERT_TRUE(db_.Exec("CREATE TEMP TABLE marker (a)").ok());
    // The connection is kept at 59 minutes and replaced at exactly 60, so the age limit includes
    // the hour itself.
    now_ += std::chrono::minutes(59);
    EXPECT_TRUE(db_.Query("SELECT * FROM marker").ok());
    now_ += std::chrono::minutes(1);
    EXPECT_FALSE(db_.Query("SELECT * FROM marker").ok());
    EXPECT_TRUE(All().empty());  // the file's tables are still there
}

TEST(DatabaseOpenTest, FileThatCannotBeOpenedShowsAsTheStatementsError) {
    testing_support::TempRoot root;
    std::ofstream(root.path() / "plain-file") << "x";
    // The parent path is a regular file, so opening cannot succeed. The handle is still
    // constructed, and the open error surfaces as the first statement's error text.
    database::Handle db(root.path() / "plain-file" / "nrv.db");
    auto rows = db.Query("SELECT 1");
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().Text(), "unable to open database file");
}

TEST(DatabaseOpenTest, PathWithUriSpecialCharacters) {
    testing_support::TempRoot root;
    // The directory name contains '?', '#' and "%20". The file must land at that literal path, so
    // none of these may be read as a query, fragment or escape.
    auto file = root.path() / "a?b#c%20d" / "nrv.db";
    database::Handle db(file);
    ASSERT_TRUE(db.Exec("CREATE TABLE t (a)").ok());
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
