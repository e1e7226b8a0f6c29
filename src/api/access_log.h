// The access log: one line per answered request on standard output, in the layout web frameworks
// commonly use, e.g.
//   [API] 2024/05/06 - 07:08:09 | 200 |      0.153ms |       127.0.0.1 | GET     "/app"
#pragma once

#include <chrono>
#include <string>

namespace api {

struct AccessEntry {
    std::chrono::system_clock::time_point time;
    int status = 0;
    std::chrono::nanoseconds latency{0};
    std::string client;
    std::string method;
    std::string path;  // with the query, if any
};

// The entry as one line ending in '\n'. Method and quoted path are escaped, so a path that decodes
// to control characters cannot break the line or forge another.
std::string AccessLine(const AccessEntry& entry);

// Writes the entry's line to standard output.
void WriteAccessLine(const AccessEntry& entry);

}  // namespace api
