/*
 * Builds and sends the agent's two signed reports to the management server. Each public call fills
 * a Params with a path, a body, a millisecond time stamp and a signature over the identity text
 * plus the body text for that same time stamp. report then appends the identity query for that
 * time stamp and sends the body as a POST with the signature header. It logs the body, the
 * answer's status and the answer's body; nothing is returned or retried.
 */
#include "report/report.h"

#include <map>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/timetext.h"
#include "core/zuvlog.h"
#include "signature/server_request.h"
#include "signature/signature.h"
#include "sys/system_data.h"
#include "zuvhttp/zuvhttp.h"

namespace report {

namespace {

// One report ready to send: sign must already be computed from this timestamp and body, since
// report reuses both unchanged.
struct Params {
    std::string key;  // label of the log line
    std::string path;
    std::string sign;
    std::int64_t timestamp = 0;
    nlohmann::json body;
};

// Looks up the fixed text for an install-result code; any code not in the table, such as "0",
// gives the empty text.
std::string errorMessage(const std::string& code) {
    static const std::map<std::string, std::string> kMessages = {
        {"ZUV.NRV.REPORT.001", "Failed to download app"},
        {"ZUV.NRV.REPORT.002", "Failed to execute install command"},
        {"ZUV.NRV.REPORT.003", "Application running"},
        {"ZUV.NRV.REPORT.004", "Application installation timed out"},
        {"ZUV.NRV.REPORT.005", "Data failure"},
    };
    auto found = kMessages.find(code);
    return found != kMessages.end() ? found->second : "";
}

std::string getQueryStringForSign(std::int64_t timestamp) {
    return signature::IdentityText(sys::GetData(), timestamp);
}

// Signed over the body exactly as the sender encodes it.
std::string getSignData(std::int64_t timestamp, const nlohmann::json& body) {
    return signature::Generate(getQueryStringForSign(timestamp) + zuvhttp::JsonBody(body));
}

// The status body written out by hand: the same text the encoder gives for these two plain
// values, members in name order.
std::string getSignDataForRegister(std::int64_t timestamp, const std::string& version,
                                   const std::string& start_time) {
    std::string body =
        "{\"agent_start_time\":\"" + start_time + "\",\"agent_version\":\"" + version + "\"}";
    return signature::Generate(getQueryStringForSign(timestamp) + body);
}

void report(const Params& params) {
    sys::SystemData data = sys::GetData();
    zuvhttp::FetchParams fetch;
    fetch.Method = "POST";
    // The query uses params.timestamp, the same value the signature was built with; taking a fresh
    // time here would no longer match the signed text.
    fetch.Path = params.path + "?" + signature::IdentityQuery(data, params.timestamp);
    fetch.Header = {{"x-agent-signature", params.sign}};
    fetch.Data = params.body;
    zuvhttp::Response answer = zuvhttp::Fetch(fetch);
    zuvlog::Println(params.key, "上报：【", params.body,
                    "】【" + answer.Status + "】【" + answer.Body + "】");
}

}  // namespace

// Second precision only: the fraction is the fixed text ".001", so two calls within the same
// second give the same text.
std::string agentStartTime(std::chrono::system_clock::time_point now) {
    return timetext::Utc(now, "%Y-%m-%dT%H:%M:%S.001Z");
}

void ProgramIsRunning() {
    std::string start_time = agentStartTime(std::chrono::system_clock::now());
    std::string version(config::kVersion);
    std::int64_t timestamp = signature::NowMillis();
    report({"",
            "/register",
            getSignDataForRegister(timestamp, version, start_time),
            timestamp,
            {{"agent_version", version}, {"agent_start_time", start_time}}});
}

void AppInstallResult(const std::string& app_id, const std::string& code) {
    nlohmann::json body = {
        {"app_id", app_id}, {"error_code", code}, {"error_msg", errorMessage(code)}};
    std::int64_t timestamp = signature::NowMillis();
    report(
        {"安装结果", "/report-app-install-result", getSignData(timestamp, body), timestamp, body});
}

}  // namespace report
