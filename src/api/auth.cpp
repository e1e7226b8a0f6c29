/*
 * Filters requests of the local API by time stamp and signature. `auth` reads the parameters
 * through getRequestData, parses their "timestamp", refuses an old one, then checks the signature
 * over the other parameters through verifySignature. `internalAuth` takes both values from headers
 * and signs over the time stamp text alone. Each refusal fills the response itself and returns
 * false, so the router's filter stops the request there.
 */
#include "api/auth.h"

#include "api/reply.h"
#include "api/request_data.h"
#include "core/textform.h"
#include "core/zuvlog.h"
#include "signature/server_request.h"
#include "signature/signature.h"

namespace api {

namespace {

// 30 minutes for parameter-signed requests: an age of 1,800,000 ms still passes, 1,800,001 is
// refused.
constexpr int64_t kAuthWindowMillis = 1800000;
// One second for header-signed requests, so a signed time stamp is usable only briefly.
constexpr int64_t kInternalAuthWindowMillis = 1000;

// Whether more than `window` ms have passed since the time stamp. Computed wide, so a time
// stamp near the ends of the 64-bit range cannot overflow; a future time stamp never expires.
bool Expired(int64_t timestamp, int64_t window) {
    __int128 age = static_cast<__int128>(signature::NowMillis()) - timestamp;
    // Strictly greater: an age equal to the window is accepted.
    return age > window;
}

void Refuse(httplib::Response& response, const char* code, const char* message) {
    ReplyJson(response, 400, {{"error", message}, {"status", code}});
}

std::string ParameterText(const nlohmann::json& parameters, const char* name) {
    auto found = parameters.find(name);
    // A missing parameter reads as "<nil>", which ParseTimestamp rejects, so a request without
    // "timestamp" gets ZUV.NRV.004.
    return found == parameters.end() ? "<nil>" : textform::Of(*found);
}

}  // namespace

bool verifySignature(const nlohmann::json& parameters) {
    std::string signed_text;
    for (const auto& [name, value] : parameters.items()) {  // members are kept in name order
        if (name == "contents" || name == "signature") continue;
        // Values are joined with neither names nor separators between them.
        signed_text += textform::Of(value);
    }
    return signature::Verify(signed_text, ParameterText(parameters, "signature"));
}

bool auth(const httplib::Request& request, httplib::Response& response) {
    nlohmann::json parameters = getRequestData(request);
    std::string timestamp_text = ParameterText(parameters, "timestamp");
    std::vector<std::string> names;
    for (const auto& [name, value] : parameters.items()) names.push_back(name);
    // Only the names are logged, not the values, and before any check.
    zuvlog::Println("receiveTask", names);

    // Parsing comes before the expiry check, so an unreadable time stamp gets its own code rather
    // than the expired one.
    std::optional<int64_t> timestamp = ParseTimestamp(timestamp_text);
    if (!timestamp) {
        Refuse(response, "ZUV.NRV.004", "Timestamp is invalid");
        return false;
    }
    if (Expired(*timestamp, kAuthWindowMillis)) {
        Refuse(response, "ZUV.NRV.001", "Request has expired");
        return false;
    }
    // Checked last, after the time checks; "timestamp" is itself among the signed values.
    if (!verifySignature(parameters)) {
        Refuse(response, "ZUV.NRV.002", "Signature verification failed");
        return false;
    }
    return true;
}

bool internalAuth(const httplib::Request& request, httplib::Response& response) {
    std::string timestamp_text = request.get_header_value("timestamp");
    std::string received = request.get_header_value("signature");
    std::optional<int64_t> timestamp = ParseTimestamp(timestamp_text);
    // The && chain stops at the first failure, so Verify runs only on a present, parsed and fresh
    // time stamp.
    bool accepted = !timestamp_text.empty() && !received.empty() && timestamp &&
                    !Expired(*timestamp, kInternalAuthWindowMillis) &&
                    signature::Verify(timestamp_text, received);
    // Every failure gets the same 401 answer, unlike auth's 400 with a distinct code.
    if (!accepted) ReplyJson(response, 401, {{"error", "Missing Authorization Header"}});
    return accepted;
}

}  // namespace api
