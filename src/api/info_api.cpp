#include "api/info_api.h"

#include "api/reply.h"
#include "core/config.h"
#include "sys/system_data.h"

namespace api {

namespace {

constexpr const char* kBuildNumber = "20250609171642";

void getVersion(const httplib::Request&, httplib::Response& response) {
    ReplyJson(response, 200,
              {{"buildnumber", kBuildNumber},
               {"runTime", config::RunTime()},
               {"version", std::string(config::kVersion)}});
}

// Read afresh on every request, so a changed address is served without a restart.
void getManagerIp(const httplib::Request&, httplib::Response& response) {
    ReplyJson(response, 200, {{"ip", sys::GetData().HeaderHostIp}});
}

}  // namespace

void InfoApi::handle(RouteGroup& group) const {
    group.GET("/version", getVersion);
    group.GET("/manager-ip", getManagerIp);
}

}  // namespace api
