// The block-list task's body: fetches the application-control rules from the management server
// and, when it answers, replaces the stored rules with them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "service/app_block_list_item.h"
#include "zuvhttp/zuvhttp.h"

namespace cron {

// The server's answer to "/list-app-rules".
struct Response {
    std::int64_t Count = 0;
    std::vector<service::AppBlockListItem> Items;
};

// Reads what it can: members of another kind are left out, as are items that are not objects.
void from_json(const nlohmann::json& value, Response& response);

// One signed fetch and, on an answer with status 200, one replacement of the stored rules.
void getBlockList();

// Replaces the stored rules with the decoded items when the answer's status is 200 (an answer
// that could not be decoded leaves no items and so empties the store); keeps them otherwise.
void processResponseData(const zuvhttp::Response& answer, const Response& response);

}  // namespace cron
