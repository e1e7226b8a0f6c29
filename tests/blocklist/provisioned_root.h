// One provisioned host root for a whole test program: the agent opens its database once per
// process, so every test of the program works in this root. Each test empties the block list
// itself. The desktop's language comes from the registry (the locale variables are cleared).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/app_block_list_item.h"

namespace blocklist_testing {

inline const std::string kKey = "5ec7e7-0123456789abcdef0123456789abcdef0123456789abcdef012345";

// The root's directory (also its trust file's "good.pem"/"good.key" certificate for 127.0.0.1).
const std::filesystem::path& Root();

// The signature that local components send: HMAC-SHA256 under the desktop's key, in hex.
std::string Sign(const std::string& text);

// A time stamp `age_ms` milliseconds old, in decimal milliseconds since 1970.
std::string TimestampAgo(long long age_ms);

// Sets the desktop's locale name in the registry ("zh-CN", "en-US", ...).
void SetLocale(const std::string& name);

// Server rules as the management server lists them.
nlohmann::json ProductRuleJson(const std::string& id, const std::string& source,
                               const nlohmann::json& product_rule);
nlohmann::json PathRuleJson(const std::string& id, const std::string& source,
                            const std::string& path);
std::vector<service::AppBlockListItem> Items(const nlohmann::json& rules);

// Deletes every stored rule.
void EmptyStore();

}  // namespace blocklist_testing
