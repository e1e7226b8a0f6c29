// Request and RequestSign: one exchange with the agent's standard headers and a JSON body.
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "core/zuvlog.h"
#include "signature/server_request.h"
#include "signature/signature.h"
#include "zuvhttp/transfer.h"
#include "zuvhttp/url.h"
#include "zuvhttp/zuvhttp.h"

namespace zuvhttp {

namespace {

// Server answers are small JSON documents; anything far larger is refused rather than held.
constexpr size_t kMaxAnswerBody = 64 * 1024 * 1024;

// Starts from the three standard headers, then the signature, then applies the caller's headers. A
// caller name that matches one already present, ignoring case, replaces that header's value in
// place, so the order stays fixed. Example: extra {"content-type": "text/plain"} keeps the first
// line's name "Content-Type" with the value text/plain.
std::vector<std::string> HeaderLines(const std::map<std::string, std::string>& extra,
                                     const std::optional<std::string>& signature) {
    Headers headers = {{"Content-Type", "application/json"},
                       {"x-dest-service", "Movara"},
                       {"Connection", "keep-alive"}};
    if (signature) headers.emplace_back("x-agent-signature", *signature);
    for (const auto& [name, value] : extra) {
        auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
            return ::strcasecmp(header.first.c_str(), name.c_str()) == 0;
        });
        if (same != headers.end()) {
            same->second = value;
        } else {
            headers.emplace_back(name, value);
        }
    }
    std::vector<std::string> lines;
    // "Name;" is how an empty value is sent; "Name:" alone would drop the header.
    for (const auto& [name, value] : headers)
        lines.push_back(value.empty() ? name + ";" : name + ": " + value);
    return lines;
}

// Collects the answer in memory. A head with any status is accepted, so error statuses come back
// as responses, not as errors.
zuv::Result<Response> send(const RequestParams& params, const std::string& url,
                           const std::string& body, const std::optional<std::string>& signature,
                           const Client& client) {
    Exchange exchange{params.Method, url, HeaderLines(params.Header, signature), body};
    Response response;
    zuv::Error too_large;
    Receiver receiver{[&](const Head& head) {
                          response.StatusCode = head.status_code;
                          response.Status = head.status;
                          response.Header = head.header;
                          return true;
                      },
                      [&](std::string_view piece) {
                          // The size is checked before appending, so the kept body never exceeds
                          // the limit; returning false makes the transfer end with an error.
                          if (response.Body.size() + piece.size() > kMaxAnswerBody) {
                              too_large = zuv::Error("answer body larger than 64 MiB");
                              return false;
                          }
                          response.Body.append(piece);
                          return true;
                      }};
    Outcome outcome = Perform(client, exchange, receiver);
    if (!outcome.head) {
        zuvlog::Println(outcome.error);
        return outcome.error;
    }
    if (outcome.error) {
        // A body refused for its size reports the limit, not the transfer's own write failure.
        zuv::Error error = too_large ? too_large : outcome.error;
        std::printf("%s\n", error.message().c_str());
        return error;
    }
    return response;
}

// Decoding failures are only logged and never returned. log_body adds the raw bytes to the log,
// and RequestSign turns that off.
void decode(const Decoder& target, const std::string& body, bool log_body) {
    if (!target || target(body).ok()) return;
    if (log_body) {
        zuvlog::PrintlnError("Can not unmarshal JSON",
                             std::vector<unsigned char>(body.begin(), body.end()));
    } else {
        zuvlog::PrintlnError("Can not unmarshal JSON");
    }
}

}  // namespace

std::string JsonBody(const nlohmann::json& data) {
    // Invalid UTF-8 is replaced rather than refused, so encoding cannot fail.
    return data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

zuv::Result<Response> Request(const RequestParams& params, const std::optional<Client>& client) {
    // Every method sends a body, GET included, because the encoded Data is always passed on.
    auto response = send(params, params.Url, JsonBody(params.Data), std::nullopt,
                         client ? *client : getDefaultClient(params.Url));
    if (response.ok()) decode(params.Target, response->Body, true);
    return response;
}

zuv::Result<Response> RequestSign(const RequestParams& params, const Client& client,
                                  const std::string& project_id, const std::string& desktop_id,
                                  const std::string& service_type, const std::string& subtype) {
    // Only these four identity fields are set; every other SystemData field keeps its default in
    // the identity text and the query.
    sys::SystemData identity;
    identity.ProjectId = project_id;
    identity.Sid = desktop_id;
    identity.ServiceType = service_type;
    identity.LXNData.Subtype = subtype;
    // One timestamp feeds both the signed text and the identity query, so the two agree.
    std::int64_t timestamp = signature::NowMillis();
    std::string body = JsonBody(params.Data);
    // The signature covers the identity text followed by exactly the body bytes sent below.
    std::string sign = signature::Generate(signature::IdentityText(identity, timestamp) + body);

    auto url = Url::Parse(params.Url);
    if (!url.ok()) {
        zuvlog::Println(url.error());
        return url.error();
    }
    // The URL's own parameters are decoded, sorted and re-encoded, then placed after the identity
    // parameters. An empty own query adds no trailing "&".
    std::string own = SortedQuery(url->Query());
    url->SetQuery(signature::IdentityQuery(identity, timestamp) + (own.empty() ? "" : "&" + own));
    std::string signed_url = url->Text();
    zuvlog::Println("fetch：【实际url】【" + signed_url + "】data: " + body + "[sign: " + sign +
                    "]");

    // The signature goes out as the x-agent-signature header, and a caller header with that name,
    // in any case, would replace it.
    auto response = send(params, signed_url, body, sign, client);
    if (response.ok()) decode(params.Target, response->Body, false);
    return response;
}

}  // namespace zuvhttp
