// The agent's one handle on its local SQLite database ("nrv.db"), through which every table
// store works. One connection, opened by the first statement and replaced once it is an hour
// old; statements of all threads take turns on it. SQL text never carries values: they are
// bound as parameters.
//
//   auto rows = database::Get().Query("SELECT name FROM t WHERE id = ?", {id});
//   zuv::Error error = database::Get().Transaction([&](database::Connection& c) {
//       if (auto e = c.Execute("DELETE FROM t WHERE id = ?", {id}).error()) return e;
//       return c.Execute("INSERT INTO t (id, name) VALUES (?, ?)", {id, name}).error();
//   });
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

struct sqlite3;

namespace database {

// A bound parameter or a column value. NULL is std::monostate; a BLOB column reads as text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

// One open connection. Its statements are always finalised, whatever path they take.
class Connection {
public:
    static zuv::Result<Connection> Open(const std::string& uri);
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();

    // Runs SQL text without parameters, possibly several statements (tables, indexes).
    zuv::Error Exec(std::string_view sql);
    // Runs one statement with bound parameters; the number of rows it changed.
    zuv::Result<std::int64_t> Execute(std::string_view sql, const std::vector<Value>& params = {});
    // Runs one statement with bound parameters; every row of its result.
    zuv::Result<std::vector<Row>> Query(std::string_view sql,
                                        const std::vector<Value>& params = {});

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    zuv::Error LastError() const;

    sqlite3* db_;
};

// The shared handle on one database file: opens its connection (creating the file and its
// directory when missing) on the first statement, and renews it once it is an hour old.
class Handle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit Handle(std::filesystem::path file, Clock clock = std::chrono::steady_clock::now);

    zuv::Error Exec(std::string_view sql);
    zuv::Result<std::int64_t> Execute(std::string_view sql, const std::vector<Value>& params = {});
    zuv::Result<std::vector<Row>> Query(std::string_view sql,
                                        const std::vector<Value>& params = {});

    // Holds the connection for the whole body: BEGIN, the body's statements, then COMMIT when
    // the body returns no error, else ROLLBACK. The body's error (or the commit's) comes back.
    zuv::Error Transaction(const std::function<zuv::Error(Connection&)>& body);

private:
    // The connection for the next statement (opened or renewed as needed); the lock is held.
    zuv::Result<Connection*> Acquire();

    template <class Operation>
    auto WithConnection(Operation operation) -> decltype(operation(std::declval<Connection&>()));

    const std::filesystem::path file_;
    const Clock clock_;
    std::mutex mutex_;
    std::optional<Connection> connection_;
    std::chrono::steady_clock::time_point opened_at_;
};

// The process's handle on "C:\Program Files\ZUVMovaraAgent\nrv.db" (mapped to this host),
// created on the first call, which prints "<nil>"; never closed.
Handle& Get();

}  // namespace database
