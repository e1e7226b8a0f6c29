/*
 * Builds the route table through RouteGroup and answers requests from it in Router::Dispatch. Each
 * group method wraps a plain handler so the table holds a single handler type, joins the group
 * prefix to the path, and turns a trailing "*name" segment into a wildcard prefix. Dispatch walks
 * the routes in registration order, so where several routes match a path the earliest one wins.
 */
#include "api/router.h"

#include <optional>
#include <utility>

namespace api {

namespace {

// Adapts a plain handler to the wildcard signature by dropping the rest of the path.
WildcardHandler IgnoringRest(Handler handler) {
    return
        [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response,
                                       std::string_view) { handler(request, response); };
}

}  // namespace

RouteGroup::RouteGroup(Router& router, std::string prefix, Filter filter)
    : router_(router), prefix_(std::move(prefix)), filter_(std::move(filter)) {}

RouteGroup& RouteGroup::GET(std::string_view path, Handler handler) {
    return Add("GET", path, IgnoringRest(std::move(handler)));
}

RouteGroup& RouteGroup::GET(std::string_view path, WildcardHandler handler) {
    return Add("GET", path, std::move(handler));
}

RouteGroup& RouteGroup::POST(std::string_view path, Handler handler) {
    return Add("POST", path, IgnoringRest(std::move(handler)));
}

RouteGroup& RouteGroup::PUT(std::string_view path, Handler handler) {
    return Add("PUT", path, IgnoringRest(std::move(handler)));
}

RouteGroup& RouteGroup::Add(std::string_view method, std::string_view path,
                            WildcardHandler handler) {
    // Each route keeps its own copy of the group's filter, so the group may go away once
    // registration ends.
    Router::Route route{std::string(method), prefix_ + std::string(path), false, filter_,
                        std::move(handler)};
    size_t slash = route.path.rfind('/');
    if (slash != std::string::npos && slash + 1 < route.path.size() &&
        route.path[slash + 1] == '*') {
        route.path.resize(slash + 1);
        route.wildcard = true;
    }
    router_.routes_.push_back(std::move(route));
    return *this;
}

RouteGroup Router::Group(std::string prefix, Filter filter) {
    return RouteGroup(*this, std::move(prefix), std::move(filter));
}

void Router::Dispatch(const httplib::Request& request, httplib::Response& response) const {
    const std::string& path = request.path;
    for (const Route& route : routes_) {
        if (route.method != request.method) continue;
        std::optional<std::string_view> rest;
        if (!route.wildcard && path == route.path) {
            rest = std::string_view();
        } else if (route.wildcard && path.starts_with(route.path)) {
            // size() - 1 keeps the slash: "/app-agents/actions/list-apps" gives "/list-apps", and
            // the bare prefix gives "/".
            rest = std::string_view(path).substr(route.path.size() - 1);
        }
        if (!rest) continue;
        // A refusing filter has already filled the response; no later route is tried.
        if (route.filter && !route.filter(request, response)) return;
        route.handler(request, response, *rest);
        return;
    }
    response.status = 404;
}

}  // namespace api
