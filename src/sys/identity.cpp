// GetData: the desktop's identity as the desktop's access agent left it in the registry.
#include <algorithm>

#include "core/config.h"
#include "core/zuvlog.h"
#include "host/accounts.h"
#include "host/registry.h"
#include "sys/locale.h"
#include "sys/secret_key_cache.h"
#include "sys/system_data.h"

namespace sys {

namespace {

namespace reg = host::registry;

// The same key in the 64-bit view and under WOW6432Node; both are read, the latter second.
constexpr std::string_view kTolvarKey = "SOFTWARE\\VELNOR\\Tolvar";
constexpr std::string_view kTolvar6432Key = "SOFTWARE\\WOW6432Node\\VELNOR\\Tolvar";
constexpr std::string_view kLXNKey = "SOFTWARE\\Velnor\\lxn";

// The candidates without repeats, each at its first place.
std::vector<std::string> Distinct(const std::vector<std::string>& candidates) {
    std::vector<std::string> out;
    for (const std::string& candidate : candidates) {
        // A linear search for each entry, so the cost is quadratic in the list length.
        if (std::find(out.begin(), out.end(), candidate) == out.end()) out.push_back(candidate);
    }
    return out;
}

// A non-empty value's blank-separated addresses come first; an empty value drops the list.
std::vector<std::string> processMZCIps(const std::vector<std::string>& ips,
                                       const std::string& value) {
    // An empty value clears the whole list collected so far, including addresses read earlier.
    if (value.empty()) return {};
    std::vector<std::string> candidates;
    size_t start = 0;
    // Splits on single blanks: "a b" with ips [b, c] gives [a, b, c]; two blanks in a row yield an
    // empty entry.
    for (size_t blank; (blank = value.find(' ', start)) != std::string::npos; start = blank + 1) {
        candidates.push_back(value.substr(start, blank - start));
    }
    candidates.push_back(value.substr(start));
    candidates.insert(candidates.end(), ips.begin(), ips.end());
    return Distinct(candidates);
}

// A cloud controller's name is appended whole.
std::vector<std::string> processMZCs(const std::vector<std::string>& ips,
                                     const std::string& value) {
    // Any value without "velnorcloud" leaves the list as it was.
    if (value.find("velnorcloud") == std::string::npos) return ips;
    std::vector<std::string> candidates = ips;
    candidates.push_back(value);
    return Distinct(candidates);
}

void attache6432TolvarRegData(SystemData& data) {
    auto key = reg::Key::Open(reg::Root::LocalMachine, kTolvar6432Key);
    if (!key.ok()) {
        zuvlog::PrintlnError(key.error());
        return;
    }
    // Runs after the main key, so this key's ListOfMZCIps goes ahead of the addresses read there,
    // and an empty value here clears them.
    for (const char* name : {"ListOfMZCIps", "ListOfMZCs"}) {
        auto value = key->GetString(name);
        if (!value.ok()) {
            zuvlog::PrintlnError(name, value.error());
            continue;
        }
        data.Ips = std::string_view(name) == "ListOfMZCIps" ? processMZCIps(data.Ips, *value)
                                                            : processMZCs(data.Ips, *value);
    }
}

void attacheTolvarRegData(SystemData& data) {
    auto key = reg::Key::Open(reg::Root::LocalMachine, kTolvarKey);
    if (!key.ok()) {
        zuvlog::PrintlnError(key.error());
        return;
    }
    // Registry value names for fields copied as read; SK and ListOfMZCIps are handled separately
    // in the loop below.
    const std::pair<const char*, std::string*> plain_values[] = {
        {"TenantId", &data.ProjectId},        {"ListOfSIDs", &data.Sid},
        {"AttachUsers", &data.AttachUsers},   {"ServiceType", &data.ServiceType},
        {"headerHostIp", &data.HeaderHostIp},
    };
    // Read in this order; a missing value is logged at debug level and leaves its field unchanged.
    for (const char* name : {"SK", "TenantId", "ListOfSIDs", "ListOfMZCIps", "AttachUsers",
                             "ServiceType", "headerHostIp"}) {
        auto value = key->GetString(name);
        if (!value.ok()) {
            zuvlog::PrintlnDebug(name, value.error());
            continue;
        }
        std::string_view field(name);
        if (field == "SK") {
            // The stored SK is not used as read; it passes through the shared secret-key cache's
            // Decode.
            data.Sk = SecretKeyCache::Shared().Decode(*value);
        } else if (field == "ListOfMZCIps") {
            data.Ips = processMZCIps(data.Ips, *value);
        } else {
            for (const auto& [plain_name, target] : plain_values) {
                if (field == plain_name) *target = *value;
            }
        }
    }
    // Reached only when the main key opened; a missing main key skips the WOW6432Node read too.
    attache6432TolvarRegData(data);
}

void attacheLang(SystemData& data) {
    auto tags = zuvutils::locale::GetLanguageTags();
    if (!tags.ok()) {
        zuvlog::PrintlnError(tags.error());
        return;
    }
    // Only the first language tag is kept; an empty list leaves Lang unchanged.
    if (!tags->empty()) data.Lang = tags->front();
}

void getLXNRegData(SystemData& data) {
    auto key = reg::Key::Open(reg::Root::LocalMachine, kLXNKey);
    if (!key.ok()) {
        zuvlog::PrintlnError(key.error());
        return;
    }
    auto subtype = key->GetString("subtype");
    if (!subtype.ok()) {
        zuvlog::PrintlnDebug("subtype", subtype.error());
        return;
    }
    // A missing lxn key or subtype value leaves Subtype empty; it then adds nothing to the
    // identity text, and the query sends an empty subtype parameter.
    data.LXNData.Subtype = *subtype;
}

}  // namespace

// Reads everything afresh on each call, with no caching here; each failing step is logged and
// leaves its fields at their defaults.
SystemData GetData() {
    SystemData data;
    attacheTolvarRegData(data);
    auto username = host::accounts::CurrentAccountName();
    // The account-name error goes to config::CheckErr whether or not there is one; Username is set
    // only on success.
    config::CheckErr(username.error());
    if (username.ok()) data.Username = *username;
    attacheLang(data);
    getLXNRegData(data);
    return data;
}

}  // namespace sys
