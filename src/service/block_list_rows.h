// How server rules become rows of the block-list store.
#pragma once

#include <string>
#include <vector>

#include "dao/app_block_list_dao.h"
#include "service/app_block_list_item.h"

namespace service {

// One row per usable rule, in list order: a "SYSTEM" product rule made for another system is
// dropped; a rule of an unknown scope keeps only its id and source, and matches nothing.
std::vector<dao::AppBlockListItem> getAppBlockListWithFetchResult(
    const std::vector<AppBlockListItem>& items);

void setProductRule(dao::AppBlockListItem& row, const ProductRule& rule);
void setPathRule(dao::AppBlockListItem& row, const PathRule& rule);

// A lone "*" means any value, which the store writes as the empty text.
std::string transformValue(const std::string& value);

// The slash form of a path, for stored path rules and for programs under test.
std::string transformPath(const std::string& path);

// Whether a rule's "support_os" admits this system, whose tag is `os_tag`.
bool compatibleWithCurrentSystem(const std::string& support_os, const std::string& os_tag);

}  // namespace service
