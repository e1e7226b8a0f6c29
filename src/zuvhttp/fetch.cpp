// Fetch and FetchSign: one logical request to the management server, tried at each address in
// turn, starting with the address that answered last.
#include <algorithm>
#include <functional>
#include <mutex>

#include "core/zuvlog.h"
#include "sys/system_data.h"
#include "zuvhttp/address_order.h"
#include "zuvhttp/zuvhttp.h"

namespace zuvhttp {

namespace {

// Guards preferred_ip, which every sendByLoop call reads and updates, possibly from several
// threads at once.
std::mutex preferred_mutex;
std::string preferred_ip;  // the address that last answered; empty at start

std::string preferredIp() {
    std::lock_guard lock(preferred_mutex);
    return preferred_ip;
}

void setPreferredIp(const std::string& ip) {
    std::lock_guard lock(preferred_mutex);
    preferred_ip = ip;
}

std::string getUrl(const std::string& ip, const std::string& path) {
    return "https://" + ip + ":8549/v1/" + sys::GetData().ProjectId + "/app-agents/actions" + path;
}

std::string Attempt(int n, std::string_view what) {
    return "fetch：【第" + std::to_string(n) + "次尝试发送" + std::string(what) + "】";
}

using Sender = std::function<zuv::Result<Response>(const RequestParams&, const Client&)>;

// Reads the address list and the preferred address afresh on each call. An error result moves on
// to the next address, while any answer, whatever its status, ends the loop and becomes the new
// preferred address.
Response sendByLoop(const FetchParams& params, const Sender& sender) {
    Client client = getHttpClientForRemote();
    std::vector<std::string> ips = sortIps(sys::GetData().Ips, preferredIp());
    for (size_t i = 0; i < ips.size(); ++i) {
        int n = static_cast<int>(i) + 1;
        RequestParams request{params.Method, getUrl(ips[i], params.Path), params.Header,
                              params.Data, params.Target};
        zuvlog::Println(Attempt(n, ""));
        auto response = sender(request, client);
        if (!response.ok()) {
            zuvlog::Println(Attempt(n, "失败"));
            continue;
        }
        setPreferredIp(ips[i]);
        zuvlog::PrintlnDebug(response->Body);
        zuvlog::Println(Attempt(n, "成功") + "【" + request.Url + "】", response->Status);
        return *response;
    }
    // Also reached at once when the address list is empty.
    return Response{404, "Not Found", {}, ""};
}

}  // namespace

// Only the preferred address moves, and the others keep their order. Example: {a,b,c} with
// preferred c gives {c,a,b}, and an empty or unknown preferred address leaves the list as it is.
std::vector<std::string> sortIps(std::vector<std::string> ips, const std::string& preferred) {
    auto found = std::find(ips.begin(), ips.end(), preferred);
    if (!preferred.empty() && found != ips.end()) std::rotate(ips.begin(), found, found + 1);
    return ips;
}

Response Fetch(const FetchParams& params) {
    return sendByLoop(params, [](const RequestParams& request, const Client& client) {
        return Request(request, client);
    });
}

Response FetchSign(const FetchParams& params, const std::string& project_id,
                   const std::string& desktop_id, const std::string& service_type,
                   const std::string& subtype) {
    // The identity strings are captured by reference; they stay valid because sendByLoop makes
    // every call before FetchSign returns.
    return sendByLoop(params, [&](const RequestParams& request, const Client& client) {
        return RequestSign(request, client, project_id, desktop_id, service_type, subtype);
    });
}

}  // namespace zuvhttp
