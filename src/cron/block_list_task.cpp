/*
 * Fetches the application-control rules with a request signed over this host's identity and a
 * timestamp. It then hands the HTTP answer and the decoded body to processResponseData, which
 * replaces the stored rules only on status 200.
 */
#include "cron/block_list_task.h"

#include <cstdio>

#include "service/app_block_list_service.h"
#include "signature/server_request.h"
#include "signature/signature.h"
#include "sys/system_data.h"

namespace cron {

void from_json(const nlohmann::json& value, Response& response) {
    // A count of any other kind, or no count at all, leaves Count at 0.
    if (auto count = value.find("count"); count != value.end() && count->is_number_integer()) {
        response.Count = count->get<std::int64_t>();
    }
    auto items = value.find("items");
    if (items == value.end() || !items->is_array()) return;
    for (const nlohmann::json& item : *items) {
        if (item.is_object()) response.Items.push_back(item.get<service::AppBlockListItem>());
    }
}

void getBlockList() {
    sys::SystemData data = sys::GetData();
    // One timestamp serves both the query and the signed text, so the two agree.
    std::int64_t timestamp = signature::NowMillis();
    Response response;
    zuvhttp::FetchParams params{
        .Method = "GET",
        .Path = "/list-app-rules?" + signature::IdentityQuery(data, timestamp),
        .Header = {{"x-agent-signature",
                    signature::Generate(signature::IdentityText(data, timestamp))}},
        .Target = zuvhttp::Into(response)};
    processResponseData(zuvhttp::Fetch(params), response);
}

void processResponseData(const zuvhttp::Response& answer, const Response& response) {
    if (answer.StatusCode != 200) return;
    zuv::Error replaced = service::NewAppBlockListService().Replace(response.Items);
    // A failed replacement is only printed; the task itself reports nothing.
    if (replaced) std::printf("%s\n", replaced.Text().c_str());
}

}  // namespace cron
