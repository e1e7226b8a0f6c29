// One HTTP exchange on libcurl, made as a Client describes it. The answer's head and body go to
// the caller as they arrive, so a body can be kept in memory or streamed to disk.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "zuvhttp/client.h"

namespace zuvhttp {

struct Exchange {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> header_lines;  // "Name: value", sent in this order
    std::optional<std::string> body;
};

struct Head {
    int status_code = 0;
    std::string status;  // the status line after the protocol: "206 Partial Content"
    Headers header;
};

struct Receiver {
    // The final answer's head, before its body; false leaves the body unread.
    std::function<bool(const Head&)> on_head;
    // One piece of the body; false stops the reading.
    std::function<bool(std::string_view)> on_body;
};

struct Outcome {
    std::optional<Head> head;        // present once an answer's head arrived
    long long declared_length = -1;  // the answer's Content-Length; -1 when it declares none
    zuv::Error error;                // no answer, or its body not read to the end
};

Outcome Perform(const Client& client, const Exchange& exchange, const Receiver& receiver);

}  // namespace zuvhttp
