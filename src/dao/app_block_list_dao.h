// The block-list store: one row per application-control rule fetched from the management server,
// in the table "app_block_list" of the agent's database. It builds the statements, binds the
// values and maps rows to records; the matching beyond the SQL conditions is the caller's.
//
//   dao::AppBlockListDao store = dao::NewAppBlockListDao();
//   auto rows = store.FindByProductRule("", "", "app.exe", "");  // candidates, not yet matches
//   zuv::Error e = store.Transaction([&](const dao::AppBlockListDao& tx) { ... });
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "core/database.h"

namespace dao {

inline constexpr std::string_view kAppBlockListTable = "app_block_list";

// One row. An empty matching field (Publisher ... FilePath) matches any value. (The empty
// initialisers let a caller name only the fields it sets.)
struct AppBlockListItem {
    std::int64_t Id = 0;
    std::string RuleId{};
    std::string Publisher{};
    std::string ProductName{};
    std::string FileName{};
    std::string Version{};
    std::string FilePath{};  // a path rule's file or directory, in slash form; empty otherwise
    std::string Source{};    // the rule's origin as the server gives it ("SYSTEM", ...)
    std::chrono::system_clock::time_point Created{};
    std::chrono::system_clock::time_point UpgradeTime{};
};

// The rows a lookup read, and the error that ended it (the rows read before it are kept).
struct Rows {
    std::vector<AppBlockListItem> items;
    zuv::Error error;
};

// Holds no state beyond the database it works on and the table name: copies are cheap and all
// serialisation is the database handle's.
class AppBlockListDao {
public:
    // Inserts the item's rule (its Id and times are ignored; both times are now). Returns the
    // item with the row number given, or the engine's error (a repeated RuleId is refused and
    // the earlier row stays).
    zuv::Result<AppBlockListItem> Add(const AppBlockListItem& item) const;
    // Deletes every row; the number of rows deleted.
    zuv::Result<std::int64_t> DeleteAll() const;
    // Rows in which at least one field equals its non-empty argument (exact, case-sensitive).
    // With every argument empty no statement runs and the list is empty.
    Rows FindByProductRule(const std::string& publisher, const std::string& productName,
                           const std::string& fileName, const std::string& version) const;
    // Rows whose FilePath equals one of the non-empty candidates.
    Rows FindByPathRule(const std::vector<std::string>& paths) const;

    // Runs the body with a store whose statements all belong to one transaction, committed when
    // the body returns no error. Other users of the database wait until it ends, so they see the
    // rows as they were before it or as it left them, never between.
    zuv::Error Transaction(const std::function<zuv::Error(const AppBlockListDao&)>& body) const;

    // Runs a SELECT of whole rows with the values bound to its parameters.
    Rows query(const std::string& sql, const std::vector<database::Value>& values) const;

    zuv::Error createTable() const;

private:
    friend AppBlockListDao NewAppBlockListDao();
    using Db = std::variant<database::Handle*, database::Connection*>;
    explicit AppBlockListDao(Db db) : db(db) {}

    // Runs the body on one connection: the transaction's, or the handle's in a transaction of
    // its own, so that statements which read each other's effects are not interleaved.
    zuv::Error onOneConnection(const std::function<zuv::Error(database::Connection&)>& body) const;

    Db db;
    std::string table{kAppBlockListTable};
};

// A store on the shared database handle, its table created when missing.
AppBlockListDao NewAppBlockListDao();

}  // namespace dao
