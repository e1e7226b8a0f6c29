/*
 * Appends one JSON line per request to an optional file. Each line holds the time, the local
 * address, the method and path, the raw and parsed query, a fixed set of headers, the body, and
 * the caller's action, signature result and status. The line is built without holding the lock,
 * and only the write is locked.
 */
#include "request_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "query.h"

namespace mockserver {

namespace {

using ordered_json = nlohmann::ordered_json;

// Millisecond UTC timestamp: 1234567 ms gives the seconds value 1234, formatted by strftime,
// followed by ".567Z".
std::string UtcNow() {
    auto now = std::chrono::system_clock::now();
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    // "%FT%T" yields 19 characters, leaving room in the 32-byte buffer for the five-character
    // suffix and the terminator.
    size_t length = std::strftime(text, sizeof text, "%FT%T", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ",
                  static_cast<int>(milliseconds % 1000));
    return text;
}

}  // namespace

RequestLog::RequestLog(const std::filesystem::path& file) {
    // Append mode keeps lines from earlier runs; a failed open shows up through ok().
    if (!file.empty()) out_.open(file, std::ios::app | std::ios::binary);
}

void RequestLog::Record(const httplib::Request& request, const nlohmann::json& action,
                        const nlohmann::json& signature_ok, int status) {
    if (!out_.is_open()) return;
    std::string query_text(QueryOf(request.target));
    ordered_json query = ordered_json::object();
    for (const auto& [name, value] : ParseQuery(query_text)) {
        // Only the first value of a repeated name goes into "query"; "query_text" still shows
        // every one.
        if (!query.contains(name)) query[name] = value;
    }
    ordered_json headers = ordered_json::object();
    // Only these four headers are logged; any others the request carries are left out.
    for (const char* name : {"x-agent-signature", "content-type", "range", "x-dest-service"}) {
        if (request.has_header(name)) headers[name] = request.get_header_value(name);
    }
    ordered_json line{
        {"time", UtcNow()},
        {"server", request.local_addr + ":" + std::to_string(request.local_port)},
        {"method", request.method},
        {"path", request.path},
        {"action", action},
        {"query_text", query_text},
        {"query", query},
        {"headers", headers},
        {"body", request.body},
        {"signature_ok", signature_ok},
        {"status", status},
    };
    // Bodies are not always UTF-8; the log must still be one valid JSON line.
    std::string text = line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    // The lock keeps lines from concurrent handler threads from interleaving.
    std::lock_guard lock(mutex_);
    out_ << text << '\n';
    out_.flush();
}

}  // namespace mockserver
