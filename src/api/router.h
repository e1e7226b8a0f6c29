// The local API's router: a route table of method and exact path, plus wildcard routes that take
// any rest of a path, organised in groups that share a prefix and an optional filter.
//
//   api::Router router;
//   router.Group().GET("/app", Liveness);
//   router.Group("/app/script", Auth).POST("/cancel", Cancel);
//   router.Group("/app-agents").GET("/actions/*action", Proxy);  // handler gets "/rest/of/path"
//
// The router is built once before the server starts and is read-only while it serves, so
// requests on many threads read it without a lock.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace api {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// A handler that also receives what a wildcard matched: the rest of the path with its leading
// slash ("/list-apps" for "/app-agents/actions/list-apps"); empty on an exact route.
using WildcardHandler =
    std::function<void(const httplib::Request&, httplib::Response&, std::string_view rest)>;
// Runs before every handler of its group. Returns whether the request goes on; when it stops the
// request it has filled the response itself.
using Filter = std::function<bool(const httplib::Request&, httplib::Response&)>;

class Router;

// Registers routes below one prefix. A path whose last segment starts with '*' ("/x/*name") is a
// wildcard route: it matches the prefix "/x/" followed by anything.
class RouteGroup {
public:
    RouteGroup& GET(std::string_view path, Handler handler);
    RouteGroup& GET(std::string_view path, WildcardHandler handler);
    RouteGroup& POST(std::string_view path, Handler handler);
    RouteGroup& PUT(std::string_view path, Handler handler);

private:
    friend class Router;
    RouteGroup(Router& router, std::string prefix, Filter filter);
    RouteGroup& Add(std::string_view method, std::string_view path, WildcardHandler handler);

    Router& router_;
    std::string prefix_;
    Filter filter_;
};

class Router {
public:
    // A group for routes below `prefix`; `filter`, when given, runs before each of them.
    // The group refers to this router: use it while registering, not after the router moves.
    RouteGroup Group(std::string prefix = {}, Filter filter = {});

    // Answers one request with the first registered route of its method and path: the group's
    // filter, then the handler. Without such a route (HEAD included, which no handler serves) it
    // only sets status 404 and leaves the body to the server's common 404 answer.
    void Dispatch(const httplib::Request& request, httplib::Response& response) const;

private:
    friend class RouteGroup;
    struct Route {
        std::string method;
        std::string path;  // for a wildcard route, the prefix up to and including its last '/'
        bool wildcard = false;
        Filter filter;
        WildcardHandler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace api
