/*
 * Stores fetched block-list rules and answers which rule blocks a program. Writing goes through
 * getAppBlockListWithFetchResult and transformValue into the store, and a full replacement runs
 * inside one transaction. A lookup tries product rules first, then path rules, and returns the
 * source of the first match. Store errors are printed, not returned, except the transaction's own.
 */
#include "service/app_block_list_service.h"

#include <cstdio>

#include "service/block_list_rows.h"

namespace service {

namespace {

void Print(const zuv::Error& error) { std::printf("%s\n", error.Text().c_str()); }

bool Passes(const std::string& field, const std::string& attribute) {
    // An empty rule field is a wildcard: it passes any attribute, including an empty one.
    return field.empty() || field == attribute;
}

// A program's path and each directory above it, with and without the final separator:
// C:/A/b.exe gives C:, C:/, C:/A, C:/A/ and C:/A/b.exe.
std::vector<std::string> PathCandidates(const std::string& path) {
    std::vector<std::string> candidates;
    std::string prefix;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string piece = path.substr(start, slash - start);
        prefix = prefix.empty() ? piece : prefix + "/" + piece;
        candidates.push_back(prefix);
        // Checked before the separator form is added, so the full path itself never gets a
        // trailing slash.
        if (slash == std::string::npos) return candidates;
        candidates.push_back(prefix + "/");
        start = slash + 1;
    }
}

}  // namespace

AppBlockListService NewAppBlockListService() { return {dao::NewAppBlockListDao()}; }

zuv::Result<std::int64_t> AppBlockListService::DeleteAll() const { return Dao.DeleteAll(); }

void AppBlockListService::BatchAdd(const std::vector<AppBlockListItem>& items) const {
    for (dao::AppBlockListItem row : getAppBlockListWithFetchResult(items)) {
        // Each of these fields passes through transformValue, so a stored "*" becomes the empty
        // wildcard; FilePath is treated the same way.
        for (std::string* field :
             {&row.FileName, &row.Publisher, &row.ProductName, &row.FilePath, &row.Version}) {
            *field = transformValue(*field);
        }
        Print(Dao.Add(row).error());
    }
}

zuv::Error AppBlockListService::Replace(const std::vector<AppBlockListItem>& items) const {
    return Dao.Transaction([&](const dao::AppBlockListDao& store) {
        // The inner service works on the transaction's store, so its delete and adds belong to the
        // transaction; their failures are only printed, so the lambda always reports success.
        AppBlockListService replacing{store};
        Print(replacing.DeleteAll().error());
        replacing.BatchAdd(items);
        return zuv::Error();
    });
}

std::string AppBlockListService::GetBlockSource(const Params& params) const {
    std::string source = getBlockSourceByProductRule(params);
    return source.empty() ? getBlockSourceByPathRule(params) : source;
}

std::string AppBlockListService::getBlockSourceByProductRule(const Params& params) const {
    dao::Rows candidates = Dao.FindByProductRule(params.Publisher, params.ProductName,
                                                 params.FileName, params.Version);
    Print(candidates.error);
    for (const dao::AppBlockListItem& row : candidates.items) {
        // The store's query narrows the rows; this loop applies the wildcard rule, and the first
        // row passing all four checks wins.
        if (Passes(row.Version, params.Version) && Passes(row.FileName, params.FileName) &&
            Passes(row.ProductName, params.ProductName) &&
            Passes(row.Publisher, params.Publisher)) {
            return row.Source;
        }
    }
    return "";
}

std::string AppBlockListService::getBlockSourceByPathRule(const Params& params) const {
    std::string path = transformPath(params.FilePath);
    // A path with no separator, such as a bare "app.exe", is never matched by a path rule.
    if (path.find('/') == std::string::npos) return "";
    dao::Rows rows = Dao.FindByPathRule(PathCandidates(path));
    return rows.items.empty() ? "" : rows.items.front().Source;
}

}  // namespace service
