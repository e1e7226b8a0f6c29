/*
 * Wraps SQLite for the agent's database file. Connection owns one sqlite3 handle and runs one
 * statement per call with bound parameters, turning rows into Value variants. Handle serialises
 * every call on a mutex, opens the connection lazily through a shared-cache URI and reopens it
 * once it is an hour old. Get creates the process-wide Handle for the mapped path on first use.
 * Transaction runs its body between BEGIN and COMMIT under the same lock, so no other call
 * interleaves.
 */
#include "core/database.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "host/paths.h"

namespace database {

namespace {

constexpr std::string_view kDatabaseFile = "C:\\Program Files\\ZUVMovaraAgent\\nrv.db";
// Each connection waits up to five seconds on a locked database before a statement fails as busy.
constexpr int kBusyTimeoutMs = 5000;
// A connection this old is closed and reopened at the next Acquire.
constexpr auto kConnectionLifetime = std::chrono::hours(1);

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// SQLite reads "?" and "#" as the end of a URI's path and "%" as an escape: a host root may
// hold any of them, so they are escaped; everything else goes in as it is.
std::string UriOf(const std::filesystem::path& file) {
    // Example: a root holding "a?b" gives "file:...a%3fb...?cache=shared".
    std::string uri = "file:";
    for (char c : file.string()) {
        switch (c) {
            case '%':
                uri += "%25";
                break;
            case '?':
                uri += "%3f";
                break;
            case '#':
                uri += "%23";
                break;
            default:
                uri += c;
        }
    }
    // The query part asks SQLite for shared-cache mode.
    return uri + "?cache=shared";
}

zuv::Error Bind(sqlite3_stmt* statement, int index, const Value& value) {
    int code = std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return sqlite3_bind_null(statement, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(statement, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, index, v);
            } else {
                // SQLITE_TRANSIENT makes SQLite copy the text, so the Value need not outlive the
                // binding.
                return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            }
        },
        value);
    // Carries SQLite's generic text for the code, not the connection's message.
    return code == SQLITE_OK ? zuv::Error() : zuv::Error(sqlite3_errstr(code));
}

Value ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return std::monostate();
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        default: {
            // Text and blobs alike: the pointer first, then the size, as SQLite asks.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            // A zero-length value may come back as a null pointer; it becomes an empty string.
            return std::string(bytes != nullptr ? bytes : "",
                               static_cast<size_t>(sqlite3_column_bytes(statement, column)));
        }
    }
}

bool OnlyBlank(std::string_view text) {
    for (char c : text) {
        // Semicolons count as blank, so "SELECT 1; ;" is one statement, while trailing SQL
        // comments are not blank and are refused.
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ';') return false;
    }
    return true;
}

}  // namespace

zuv::Result<Connection> Connection::Open(const std::string& uri) {
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(
        uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (code != SQLITE_OK) {
        // A failed open may still return a handle that holds the message; it is closed either way,
        // and closing null does nothing.
        zuv::Error error(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close(db);
        return error;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return Connection(db);
}

// The moved-from connection holds null, which its destructor closes harmlessly.
Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // The old handle moves to `other`, whose destructor closes it.
    std::swap(db_, other.db_);
    return *this;
}

Connection::~Connection() { sqlite3_close(db_); }

zuv::Error Connection::LastError() const { return zuv::Error(sqlite3_errmsg(db_)); }

zuv::Error Connection::Exec(std::string_view sql) {
    if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return LastError();
    }
    return {};
}

zuv::Result<std::int64_t> Connection::Execute(std::string_view sql,
                                              const std::vector<Value>& params) {
    auto rows = Query(sql, params);
    // Any rows a changing statement yields are collected and discarded.
    if (!rows.ok()) return rows.error();
    // sqlite3_changes64 reports rows changed by the latest completed INSERT, UPDATE or DELETE on
    // this connection.
    return static_cast<std::int64_t>(sqlite3_changes64(db_));
}

zuv::Result<std::vector<Row>> Connection::Query(std::string_view sql,
                                                const std::vector<Value>& params) {
    sqlite3_stmt* raw = nullptr;
    const char* rest = nullptr;
    // rest points just past the first statement; an empty or comment-only text gives a null
    // statement, refused below.
    int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &rest);
    Statement statement(raw);
    if (code != SQLITE_OK) return LastError();
    // One statement per call keeps every value a bound parameter of a known statement.
    if (!statement || !OnlyBlank(sql.substr(static_cast<size_t>(rest - sql.data())))) {
        return zuv::Error("exactly one SQL statement expected");
    }
    // Example: "UPDATE t SET a=? WHERE b=?" with one value is refused before anything runs.
    if (sqlite3_bind_parameter_count(raw) != static_cast<int>(params.size())) {
        return zuv::Error("statement takes " + std::to_string(sqlite3_bind_parameter_count(raw)) +
                          " parameters, " + std::to_string(params.size()) + " given");
    }
    for (size_t i = 0; i < params.size(); ++i) {
        // SQLite parameter indices start at 1.
        if (auto error = Bind(raw, static_cast<int>(i) + 1, params[i])) return error;
    }
    std::vector<Row> rows;
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        Row row;
        for (int column = 0; column < sqlite3_column_count(raw); ++column) {
            row.push_back(ColumnValue(raw, column));
        }
        rows.push_back(std::move(row));
    }
    // A step failure after some rows drops those rows; the caller gets only the error.
    if (code != SQLITE_DONE) return LastError();
    return rows;
}

Handle::Handle(std::filesystem::path file, Clock clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

zuv::Result<Connection*> Handle::Acquire() {
    auto now = clock_();
    // Reset runs the destructor, which closes the old handle before a new one is opened below.
    if (connection_ && now - opened_at_ >= kConnectionLifetime) connection_.reset();
    if (!connection_) {
        // A directory that cannot be made shows as the error of opening the file in it.
        std::error_code ignored;
        std::filesystem::create_directories(file_.parent_path(), ignored);
        auto opened = Connection::Open(UriOf(file_));
        if (!opened.ok()) return opened.error();
        connection_.emplace(std::move(*opened));
        // The lifetime counts from opening, not from last use.
        opened_at_ = now;
    }
    return &*connection_;
}

template <class Operation>
auto Handle::WithConnection(Operation operation)
    -> decltype(operation(std::declval<Connection&>())) {
    // The lock covers both Acquire and the operation, so two threads never use or replace the
    // connection at once.
    std::lock_guard lock(mutex_);
    auto connection = Acquire();
    // Both zuv::Error and every zuv::Result take an Error implicitly, so this serves each
    // operation's return type.
    if (!connection.ok()) return connection.error();
    return operation(**connection);
}

zuv::Error Handle::Exec(std::string_view sql) {
    return WithConnection([&](Connection& c) { return c.Exec(sql); });
}

zuv::Result<std::int64_t> Handle::Execute(std::string_view sql, const std::vector<Value>& params) {
    return WithConnection([&](Connection& c) { return c.Execute(sql, params); });
}

zuv::Result<std::vector<Row>> Handle::Query(std::string_view sql,
                                            const std::vector<Value>& params) {
    return WithConnection([&](Connection& c) { return c.Query(sql, params); });
}

zuv::Error Handle::Transaction(const std::function<zuv::Error(Connection&)>& body) {
    return WithConnection([&](Connection& c) -> zuv::Error {
        if (auto error = c.Exec("BEGIN")) return error;
        // Rolls back on every way out but a successful commit, an exception included, so the
        // shared connection is never left inside a transaction.
        struct RollbackUnlessCommitted {
            Connection& connection;
            bool committed = false;
            // Its error is of no interest: SQLite may already have ended the transaction.
            ~RollbackUnlessCommitted() {
                if (!committed) (void)connection.Exec("ROLLBACK");
            }
        } guard{c};
        // A failing body returns its error and the guard rolls back.
        if (auto error = body(c)) return error;
        if (auto error = c.Exec("COMMIT")) return error;
        // Set only after COMMIT succeeds; a failed COMMIT is rolled back by the guard.
        guard.committed = true;
        return {};
    });
}

Handle& Get() {
    // Thread-safe one-time creation: concurrent first callers wait for it.
    static Handle* const handle = [] {
        // Created with new and never deleted, so no destructor runs for it at exit.
        auto* created = new Handle(host::MapPath(kDatabaseFile));
        std::printf("<nil>\n");
        // Flushed at once, so the line appears even when standard output is buffered.
        std::fflush(stdout);
        return created;
    }();
    return *handle;
}

}  // namespace database
