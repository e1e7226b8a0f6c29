// The version and management-address endpoints: the client asks which agent runs since when,
// and which management address the desktop uses.
#pragma once

#include <string>

#include "api/router.h"

namespace api {

struct InfoApi {
    std::string prefix = "/app/info";

    // Registers "/version" and "/manager-ip" on the group.
    void handle(RouteGroup& group) const;
};

}  // namespace api
