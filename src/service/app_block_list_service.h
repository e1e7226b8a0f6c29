// Block-list matching: which rule, if any, blocks a program; and the replacement of the whole
// rule list after a fetch.
//
//   service::AppBlockListService blockList = service::NewAppBlockListService();
//   std::string source = blockList.GetBlockSource({.FileName = "app.exe",
//                                                  .FilePath = "C:\\Apps\\app.exe"});
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "dao/app_block_list_dao.h"
#include "service/app_block_list_item.h"

namespace service {

// The attributes of one program to test.
struct Params {
    std::string Publisher{};
    std::string ProductName{};
    std::string FileName{};
    std::string Version{};
    std::string FilePath{};  // in Windows or slash form
};

struct AppBlockListService {
    dao::AppBlockListDao Dao;

    zuv::Result<std::int64_t> DeleteAll() const;

    // Writes one row per usable rule; a rule the store refuses (a repeated id) is skipped.
    void BatchAdd(const std::vector<AppBlockListItem>& items) const;

    // DeleteAll and BatchAdd in one transaction: a lookup meanwhile sees the old rules or the new
    // ones, never an empty or partial list. The error of the transaction itself, if any (then
    // the old rules stay).
    zuv::Error Replace(const std::vector<AppBlockListItem>& items) const;

    // The source of the first rule that blocks the program: a product rule whose non-empty fields
    // all equal the program's attributes, else a path rule at the program's path or at one of its
    // directories (exact, case-sensitive). Empty when nothing blocks it.
    std::string GetBlockSource(const Params& params) const;

private:
    std::string getBlockSourceByProductRule(const Params& params) const;
    std::string getBlockSourceByPathRule(const Params& params) const;
};

AppBlockListService NewAppBlockListService();

}  // namespace service
