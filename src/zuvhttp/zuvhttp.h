// The agent's HTTP client: every call to the management server, and the plain HTTP calls to the
// local API and to the product's cloud storage.
//
//   zuvhttp::FetchParams params{.Method = "GET", .Path = "/list-app-rules?" + query,
//                               .Header = {{"x-agent-signature", sign}}};
//   Rules rules;
//   params.Target = zuvhttp::Into(rules);
//   zuvhttp::Response answer = zuvhttp::Fetch(params);  // 404 "Not Found" when no address answered
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "core/zuvjson.h"
#include "zuvhttp/client.h"

namespace zuvhttp {

// Decodes an answer body into the caller's record; the outcome is only logged.
using Decoder = std::function<zuv::Error(std::string_view body)>;

template <class T>
Decoder Into(T& record) {
    return [&record](std::string_view body) { return zuvjson::Parse(body, record); };
}

// One request to the management server: Path (with its query) follows the server's action base.
struct FetchParams {
    std::string Method = "GET";
    std::string Path{};
    std::map<std::string, std::string> Header{};  // set after the standard headers, replacing them
    nlohmann::json Data{};                        // the JSON body; null is sent as "null"
    Decoder Target{};                             // optional
};

// One request to a full URL.
struct RequestParams {
    std::string Method = "GET";
    std::string Url{};
    std::map<std::string, std::string> Header{};
    nlohmann::json Data{};
    Decoder Target{};
};

struct Response {
    int StatusCode = 0;
    std::string Status;  // "200 OK"
    Headers Header;      // in the order received
    std::string Body;
};

// The body text of a request: compact JSON with members in ascending order of their names.
// Signers use it too, so that the signed text and the sent body agree byte for byte.
std::string JsonBody(const nlohmann::json& data);

// Tries the management addresses in turn, starting with the one that answered last, until one
// gives an answer (whatever its status). Never fails: when no address answers the result is a
// made-up 404 "Not Found" with an empty body.
Response Fetch(const FetchParams& params);

// As Fetch, each attempt signed by RequestSign with these identity values.
Response FetchSign(const FetchParams& params, const std::string& project_id,
                   const std::string& desktop_id, const std::string& service_type,
                   const std::string& subtype);

// One exchange: headers Content-Type application/json, x-dest-service Movara, Connection
// keep-alive, then the caller's. Without a client a default client for the URL is made. An
// error means no complete answer (a body cut short counts as none).
zuv::Result<Response> Request(const RequestParams& params,
                              const std::optional<Client>& client = std::nullopt);

// As Request, with the identity query in place of the URL's own (whose parameters follow, sorted
// by name) and the header "x-agent-signature" over the identity text and the body.
zuv::Result<Response> RequestSign(const RequestParams& params, const Client& client,
                                  const std::string& project_id, const std::string& desktop_id,
                                  const std::string& service_type, const std::string& subtype);

// Fetches a file into "C:\Download\ZUVMovaraAgent\<file_name>" (replacing any file there) with
// up to five ranged requests, each continuing from the bytes already on disk. No error means the
// file is complete.
zuv::Error Download(const std::string& url, const std::string& file_name);

}  // namespace zuvhttp
