// The block-list query: whether a program is on the block list, answered to local components
// (and, in process, to the process scan) with a refusal title and text in the desktop's
// language, as UTF-16 code units for a native caller.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "api/router.h"
#include "service/app_block_list_service.h"

namespace api {

// A program's attributes as a request names them; absent members are empty.
struct AppBlockListParams {
    std::string FileName{};
    std::string FilePath{};
    std::string ProductName{};
    std::string Version{};
    std::string Publisher{};  // the signer's subject name
};

struct AppBlockListApi {
    std::string prefix;
    service::AppBlockListService service;

    // Registers POST "/getAppIsOrNotIn" on the group (which carries the signature filter).
    void handle(RouteGroup& group) const;

    // Answers 200 with errTip, errTipTitle, isInBlockList ("1"/"0") and status "200"; the tips are
    // null unless the program is blocked. A body that cannot be read counts as what was read.
    void getAppIsOrNotInBlockList(const httplib::Request& request,
                                  httplib::Response& response) const;

    // The blocking rule's source, or empty: the lookup with the publisher as given, then with it
    // in the space-separated form of transformPublisher.
    std::string GetBlockSource(const AppBlockListParams& params) const;
};

// A store-backed query object whose routes lie below root + "/block-list".
AppBlockListApi NewAppBlockListApi(const std::string& root);

// Rewrites a subject name from the comma-separated X.500 form (CN=A, O="B, Inc.", C=CN) into the
// space-separated one (CN = A O = B, Inc. C = CN). A value holding "=" is kept whole.
std::string transformPublisher(const std::string& publisher);

// A refusal, each member as UTF-16 code units with a final 0 (a JSON list of numbers).
struct ErrTip {
    nlohmann::json Title;
    nlohmann::json Text;
};

// The refusal for a blocking source, in the desktop's language (read afresh).
ErrTip getErrTipByLocaleLang(const std::string& source);

}  // namespace api
