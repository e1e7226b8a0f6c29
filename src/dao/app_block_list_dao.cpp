/*
 * Stores the application block-list rules in one SQLite table and reads them back as items. A dao
 * holds in `db` either a database handle or one open connection. Transaction and Add run their
 * work on a single connection, inside a transaction when the dao holds a handle. Lookups build an
 * "or" of equality conditions from the non-empty arguments and turn each row into an item with
 * ItemOf, whose column order follows the CREATE TABLE statement.
 */
#include "dao/app_block_list_dao.h"

#include <cstdio>

#include "core/zuvlog.h"
#include "dao/time_text.h"

namespace dao {

namespace {

// The columns are id, seven text columns, created and UpgradeTime, in table order; SELECT * relies
// on this order.
constexpr int kColumns = 10;

// For {"publisher=?", "version=?"} this yields "publisher=? or version=?"; an empty list yields an
// empty string.
std::string JoinedWithOr(const std::vector<std::string>& conditions) {
    std::string out;
    for (const std::string& condition : conditions) {
        if (!out.empty()) out += " or ";
        out += condition;
    }
    return out;
}

// Any value that is not a string reads as an empty string.
std::string Text(const database::Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

zuv::Result<AppBlockListItem> ItemOf(const database::Row& row) {
    if (row.size() != kColumns) return zuv::Error("unexpected column count");
    AppBlockListItem item;
    const auto* id = std::get_if<std::int64_t>(&row[0]);
    // A non-integer id reads as 0.
    item.Id = id != nullptr ? *id : 0;
    std::string* texts[] = {&item.RuleId,  &item.Publisher, &item.ProductName, &item.FileName,
                            &item.Version, &item.FilePath,  &item.Source};
    // texts[i] takes column i + 1, so RuleId is column 1 and Source is column 7.
    for (size_t i = 0; i < std::size(texts); ++i) *texts[i] = Text(row[i + 1]);
    // A time that cannot be parsed fails the whole row rather than leaving an unset time.
    auto created = ParseTimeText(Text(row[8]));
    if (!created.ok()) return created.error();
    auto upgraded = ParseTimeText(Text(row[9]));
    if (!upgraded.ok()) return upgraded.error();
    item.Created = *created;
    item.UpgradeTime = *upgraded;
    return item;
}

}  // namespace

AppBlockListDao NewAppBlockListDao() {
    AppBlockListDao store(&database::Get());
    // A failure to create the table is printed, and the dao is still returned.
    if (zuv::Error error = store.createTable()) std::printf("%s\n", error.Text().c_str());
    return store;
}

zuv::Error AppBlockListDao::createTable() const {
    // The indexes serve the lookups: SQLite answers an "or" of equalities with one index per
    // term, and without them every lookup would scan the whole list.
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table +
                      "(id INTEGER PRIMARY KEY AUTOINCREMENT, ruleId VARCHAR(128) UNIQUE, "
                      "publisher VARCHAR(128) NOT NULL, productName VARCHAR(128) NOT NULL, "
                      "fileName VARCHAR(128) NOT NULL, version VARCHAR(128) NOT NULL, "
                      "filePath VARCHAR(128) NOT NULL, source VARCHAR(128) NOT NULL, "
                      "created TIMESTAMP NOT NULL, UpgradeTime TIMESTAMP NOT NULL);";
    for (const char* column : {"publisher", "productName", "fileName", "version", "filePath"}) {
        sql += "CREATE INDEX IF NOT EXISTS " + table + "_" + column + " ON " + table + "(" +
               column + ");";
    }
    // All the statements go in one Exec call, on whichever of handle or connection the dao holds.
    return std::visit([&](auto* connection) { return connection->Exec(sql); }, db);
}

zuv::Error AppBlockListDao::onOneConnection(
    const std::function<zuv::Error(database::Connection&)>& body) const {
    // Only a handle opens a transaction. A dao already bound to a connection, as inside
    // Transaction, runs the body directly on it.
    if (auto* const* handle = std::get_if<database::Handle*>(&db)) {
        return (*handle)->Transaction(body);
    }
    return body(*std::get<database::Connection*>(db));
}

zuv::Error AppBlockListDao::Transaction(
    const std::function<zuv::Error(const AppBlockListDao&)>& body) const {
    // The inner dao is bound to the transaction's connection, so every call made through it shares
    // that transaction.
    return onOneConnection(
        [&](database::Connection& connection) { return body(AppBlockListDao(&connection)); });
}

zuv::Result<AppBlockListItem> AppBlockListDao::Add(const AppBlockListItem& item) const {
    const std::string sql = "INSERT INTO " + table +
                            "(ruleId, publisher, productName, fileName, version, filePath, "
                            "source, created, UpgradeTime) values(?,?,?,?,?,?,?,?,?)";
    AppBlockListItem added = item;
    zuv::Error error = onOneConnection([&](database::Connection& connection) -> zuv::Error {
        // Both stored times are the moment of insertion; the item's own Created and UpgradeTime
        // are not written.
        std::string created = TimeText(std::chrono::system_clock::now());
        std::string upgraded = TimeText(std::chrono::system_clock::now());
        auto inserted =
            connection.Execute(sql, {item.RuleId, item.Publisher, item.ProductName, item.FileName,
                                     item.Version, item.FilePath, item.Source, created, upgraded});
        if (!inserted.ok()) return inserted.error();
        // On the same connection, before anything else can insert.
        auto id = connection.Query("SELECT last_insert_rowid()");
        if (id.ok() && id->size() == 1 && std::holds_alternative<std::int64_t>(id->front()[0])) {
            added.Id = std::get<std::int64_t>(id->front()[0]);
        } else {
            // A missing row number is only printed: the insert stands, and the returned item keeps
            // the Id it was given.
            std::printf("%s\n", id.ok() ? "no row number" : id.error().Text().c_str());
        }
        return {};
    });
    if (error) {
        // Insert failures are logged to the BlockList topic as errors before being returned.
        zuvlog::PrintlnErrorToBlockList(error);
        return error;
    }
    return added;
}

zuv::Result<std::int64_t> AppBlockListDao::DeleteAll() const {
    const std::string sql = "delete from " + table;
    return std::visit([&](auto* connection) { return connection->Execute(sql); }, db);
}

Rows AppBlockListDao::FindByProductRule(const std::string& publisher,
                                        const std::string& productName, const std::string& fileName,
                                        const std::string& version) const {
    std::vector<std::string> conditions;
    std::vector<database::Value> values;
    const std::pair<const char*, const std::string*> attributes[] = {
        {"publisher=?", &publisher},
        {"productName=?", &productName},
        {"fileName=?", &fileName},
        {"version=?", &version},
    };
    // An empty argument sets no condition: publisher "A" with the rest empty queries only
    // publisher=?.
    for (const auto& [condition, value] : attributes) {
        if (value->empty()) continue;
        conditions.emplace_back(condition);
        values.emplace_back(*value);
    }
    // With no condition at all, no query runs and an empty Rows is returned.
    if (conditions.empty()) return {};
    Rows rows = query("SELECT * FROM " + table + " where " + JoinedWithOr(conditions), values);
    zuvlog::PrintlnDebugToBlockList(rows.error);
    return rows;
}

Rows AppBlockListDao::FindByPathRule(const std::vector<std::string>& paths) const {
    std::vector<std::string> conditions;
    std::vector<database::Value> values;
    for (const std::string& path : paths) {
        // Empty paths are skipped; each duplicate path adds another term.
        if (path.empty()) continue;
        conditions.emplace_back("filePath=?");
        values.emplace_back(path);
    }
    if (conditions.empty()) return {};
    Rows rows = query("SELECT * FROM " + table + " where " + JoinedWithOr(conditions), values);
    zuvlog::PrintlnDebugToBlockList(rows.error);
    return rows;
}

Rows AppBlockListDao::query(const std::string& sql,
                            const std::vector<database::Value>& values) const {
    auto rows = std::visit([&](auto* connection) { return connection->Query(sql, values); }, db);
    // A failed query gives no items, only the query's error.
    if (!rows.ok()) return {{}, rows.error()};
    Rows read;
    read.items.reserve(rows->size());
    for (const database::Row& row : *rows) {
        auto item = ItemOf(row);
        // A row that cannot be read stops the walk: the items before it are returned along with
        // its error.
        if (!item.ok()) return {std::move(read.items), item.error()};
        read.items.push_back(std::move(*item));
    }
    return read;
}

}  // namespace dao
