/*
 * Formats and prints one access-log line per request. AccessLine fills the fixed-width fields with
 * snprintf, then appends the escaped method, padded to seven characters, and the escaped path in
 * quotes. WriteAccessLine writes that line to standard output and flushes it.
 */
#include "api/access_log.h"

#include <cstdio>

#include "core/timetext.h"

namespace api {

namespace {

// The text with quotes, backslashes and control characters escaped.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                escaped += "\\\"";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                // Other control bytes and DEL become \xNN, e.g. 0x1b gives \x1b; bytes from 0x80
                // up pass unchanged, so UTF-8 text stays readable.
                if (c < 0x20 || c == 0x7f) {
                    // Five bytes hold the four characters of \xNN and the terminator.
                    char escape[5];
                    std::snprintf(escape, sizeof escape, "\\x%02x", c);
                    escaped += escape;
                } else {
                    escaped += static_cast<char>(c);
                }
        }
    }
    return escaped;
}

}  // namespace

std::string AccessLine(const AccessEntry& entry) {
    // Latency as fractional milliseconds: 153000 ns prints as 0.153.
    double milliseconds = std::chrono::duration<double, std::milli>(entry.latency).count();
    char fields[96];
    std::snprintf(fields, sizeof fields, "[API] %s | %3d | %10.3fms | %15s | ",
                  timetext::Local(entry.time, "%Y/%m/%d - %H:%M:%S").c_str(), entry.status,
                  milliseconds, entry.client.c_str());
    // The method comes from the request line as sent (also for a request refused as malformed).
    std::string method = Escaped(entry.method);
    // Seven is the length of OPTIONS, so shorter methods such as "GET" are padded to line up the
    // path.
    if (method.size() < 7) method.resize(7, ' ');
    return fields + method + " \"" + Escaped(entry.path) + "\"\n";
}

void WriteAccessLine(const AccessEntry& entry) {
    std::string line = AccessLine(entry);
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushing each line makes it visible at once even when standard output is fully buffered.
    std::fflush(stdout);
}

}  // namespace api
