/*
 * Turns fetched server rules into store rows and provides the normalisations used both when
 * storing rules and when testing a program: a lone "*" becomes empty, and paths take slash form.
 * Product and path rules fill disjoint field sets, each clearing the other's, so a row matches
 * under one scope only.
 */
#include "service/block_list_rows.h"

#include "sys/os_version.h"

namespace service {

namespace {

constexpr const char* kSystemSource = "SYSTEM";

// Replaces every non-overlapping occurrence, scanning left to right from just after each match, so
// the inserted text is never rescanned.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    std::string out;
    size_t start = 0;
    for (size_t found; (found = text.find(from, start)) != std::string::npos;
         start = found + from.size()) {
        out.append(text, start, found - start).append(to);
    }
    return out.append(text, start);
}

}  // namespace

std::vector<dao::AppBlockListItem> getAppBlockListWithFetchResult(
    const std::vector<AppBlockListItem>& items) {
    // Read once per list: it is the same for every rule, and a registry read each time is waste.
    const std::string os_tag = sys::GetOsVersion();
    std::vector<dao::AppBlockListItem> rows;
    rows.reserve(items.size());
    for (const AppBlockListItem& item : items) {
        dao::AppBlockListItem row;
        row.RuleId = item.Id;
        row.Source = item.RuleSource;
        if (item.Rule.Scope == "PRODUCT") {
            // Only product rules from the "SYSTEM" source are filtered by system; a product rule
            // from any other source is kept whatever its support_os.
            if (item.RuleSource == kSystemSource &&
                !compatibleWithCurrentSystem(item.Rule.ProductRule.SupportOs, os_tag)) {
                continue;
            }
            setProductRule(row, item.Rule.ProductRule);
        }
        if (item.Rule.Scope == "PATH") setPathRule(row, item.Rule.PathRule);
        rows.push_back(std::move(row));
    }
    return rows;
}

void setProductRule(dao::AppBlockListItem& row, const ProductRule& rule) {
    row.Publisher = rule.Publisher;
    row.ProductName = rule.ProductName;
    row.FileName = rule.ProcessName;
    row.Version = rule.Version;
    row.FilePath.clear();
}

void setPathRule(dao::AppBlockListItem& row, const PathRule& rule) {
    row.Publisher.clear();
    row.ProductName.clear();
    row.FileName.clear();
    row.Version.clear();
    row.FilePath = transformPath(rule.Path);
}

std::string transformValue(const std::string& value) { return value == "*" ? "" : value; }

std::string transformPath(const std::string& path) {
    std::string out = ReplaceAll(path, "\\\\", "/");
    out = ReplaceAll(out, "\\", "/");
    // A text C:\Apps\x.exe becomes C:/Apps/x.exe; each doubled backslash collapses to one slash in
    // the first step.
    out = ReplaceAll(out, "//", "/");
    return ReplaceAll(out, "////", "/");
}

bool compatibleWithCurrentSystem(const std::string& support_os, const std::string& os_tag) {
    // An empty os_tag admits only "windows" rules, so an unreadable system tag never matches a
    // rule made for a specific system.
    return support_os == "windows" || (!os_tag.empty() && os_tag == support_os);
}

}  // namespace service
