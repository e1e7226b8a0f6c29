// The main API server's route table.
#pragma once

#include "api/router.h"

namespace api {

struct Api {
    // Builds the router once, before the server starts: the agent-side routes, then the REST
    // routes, each endpoint module on the group (prefix and filter) it is handed here.
    Router GetRouter() const;
};

}  // namespace api
