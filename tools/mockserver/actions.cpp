#include <openssl/ssl.h>

#include <charconv>
#include <regex>

#include "handlers.h"
#include "query.h"
#include "signing.h"

namespace mockserver {

namespace {

// httplib 0.11 reads a request body only for POST, PUT, PATCH and DELETE, but the agent's GET
// requests carry the body "null" (and would otherwise leave it in the connection as the start of
// the next request). Its TLS stream reads the head without reading ahead, so the body is still
// in the connection's SSL object: take it from there into httplib's own (non-const) request.
void ReadBodyHttplibLeft(const httplib::Request& request) {
    constexpr size_t kLimit = 8 << 20;
    std::string header = request.get_header_value("Content-Length");
    size_t length = 0;
    auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), length);
    if (!request.body.empty() || request.ssl == nullptr || error != std::errc() || length == 0 ||
        length > kLimit) {
        return;
    }
    std::string body(length, '\0');
    size_t received = 0;
    SSL* ssl = const_cast<SSL*>(request.ssl);
    while (received < length) {
        int count = SSL_read(ssl, body.data() + received, static_cast<int>(length - received));
        if (count <= 0) break;
        received += static_cast<size_t>(count);
    }
    body.resize(received);
    const_cast<httplib::Request&>(request).body = std::move(body);
}

}  // namespace

void AnswerAction(const Context& context, const httplib::Request& request,
                  httplib::Response& response) {
    static const std::regex kActionPath(R"(^/v1/([^/]+)/app-agents/actions(/.*)$)");
    std::smatch match;
    if (!std::regex_match(request.path, match, kActionPath)) {
        response.status = 404;
        response.set_content("no such path\n", "text/plain");
        context.log.Record(request, nullptr, nullptr, response.status);
        return;
    }
    ReadBodyHttplibLeft(request);
    std::string action = match[2];
    bool signature_ok =
        request.has_header("x-agent-signature") &&
        SignatureAccepted(context.options.secret, match[1], ParseQuery(QueryOf(request.target)),
                          request.body, request.get_header_value("x-agent-signature"));
    // A refused request does not use up an answer of the action's sequence.
    ActionAnswer answer = signature_ok
                              ? context.answers.NextAnswer(action)
                              : ActionAnswer{401, R"({"code":401,"message":"invalid signature"})"};
    response.status = answer.status;
    response.set_content(answer.body, "application/json");
    context.log.Record(request, action, signature_ok, response.status);
}

}  // namespace mockserver
