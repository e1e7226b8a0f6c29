#include "api/api.h"

#include "api/app_block_list_api.h"
#include "api/auth.h"
#include "api/info_api.h"
#include "core/zuvlog.h"

namespace api {

namespace {

constexpr const char* kLivenessText = "hello word app";

// The liveness route: the client asks it whether the agent answers at all.
void Liveness(const httplib::Request&, httplib::Response& response) {
    zuvlog::Println(kLivenessText);
    response.set_content(kLivenessText, "text/plain; charset=utf-8");
}

}  // namespace

Router Api::GetRouter() const {
    Router router;
    // The agent-side routes (client web server, updater, proxy) come first, then the REST routes
    // in this order: liveness, info, silent install, script, block list.
    router.Group().GET("/app", Liveness);
    InfoApi info;
    RouteGroup info_group = router.Group(info.prefix);
    info.handle(info_group);
    AppBlockListApi blockList = NewAppBlockListApi("/app");
    RouteGroup block_list_group = router.Group(blockList.prefix, internalAuth);
    blockList.handle(block_list_group);
    return router;
}

}  // namespace api
