/*
 * Drives api::Router and api::Server over real HTTP through the ServedRouter fixture. Each test
 * builds a router, serves it on a picked loopback port from a background thread, and sends
 * requests with fresh clients. Together the tests cover the built-in liveness route, group
 * filters, wildcard routes, handlers that throw, more blocked handlers than httplib's default
 * pool, and how Serve reports its end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/api.h"
#include "core/zuvlog.h"
#include "served_router.h"
#include "support/trace_log.h"

namespace {

namespace fs = std::filesystem;
using api_testing::ServedRouter;

// One expected response. method and path only label the failure trace.
struct Answer {
    std::string method;
    std::string path;
    int status;
    std::string body;
    std::string content_type;
};

// The ASSERT returns only from this helper, so a caller's loop goes on checking its remaining
// answers.
void ExpectAnswer(const httplib::Result& result, const Answer& expected) {
    SCOPED_TRACE(expected.method + " " + expected.path);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, expected.status);
    EXPECT_EQ(result->body, expected.body);
    EXPECT_EQ(result->get_header_value("Content-Type"), expected.content_type);
}

using testing_support::TraceContains;

using ApiRouterTest = ServedRouter;

// Only GET /app is routed, and it adds a utf-8 charset to its type. Every other method or path
// gets the bare text/plain 404. The query string is ignored, while a trailing slash or an
// 8000-character suffix does not match. HEAD gets an empty body, as HTTP requires.
TEST_F(ApiRouterTest, AnswersLivenessAndPlainNotFound) {
    Serve(api::Api().GetRouter());
    const std::string kNotFound = "404 page not found";
    const std::vector<Answer> answers = {
        {"GET", "/app", 200, "hello word app", "text/plain; charset=utf-8"},
        {"GET", "/app?x=1", 200, "hello word app", "text/plain; charset=utf-8"},
        {"POST", "/app", 404, kNotFound, "text/plain"},
        {"PUT", "/app", 404, kNotFound, "text/plain"},
        {"DELETE", "/app", 404, kNotFound, "text/plain"},
        {"HEAD", "/app", 404, "", "text/plain"},
        {"GET", "/app/", 404, kNotFound, "text/plain"},
        {"GET", "/app/nope", 404, kNotFound, "text/plain"},
        {"POST", "/app/nope", 404, kNotFound, "text/plain"},
        {"GET", "/app/" + std::string(8000, 'a'), 404, kNotFound, "text/plain"},
    };
    // POST requests carry "{}" so they arrive with a body. All other methods send none.
    for (const Answer& answer : answers)
        ExpectAnswer(Send(answer.method, answer.path, answer.method == "POST" ? "{}" : ""), answer);
    EXPECT_TRUE(TraceContains("hello word app"));
}

using RouterTest = ServedRouter;

// A group filter returns false to stop the request. The client then gets whatever status and body
// the filter set, and the handler never runs. Both routes chained on "/guarded" share the refusing
// filter.
TEST_F(RouterTest, GroupFilterRunsFirstAndCanStopTheRequest) {
    std::atomic<int> handled{0};
    auto echo = [&handled](const httplib::Request& request, httplib::Response& response) {
        ++handled;
        response.set_content("got " + request.body, "text/plain");
    };
    api::Filter refuse = [](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content("refused", "text/plain");
        return false;
    };
    api::Filter needs_body = [](const httplib::Request& request, httplib::Response& response) {
        if (!request.body.empty()) return true;
        response.status = 400;
        return false;
    };
    api::Router router;
    router.Group("/guarded", refuse).POST("/run", echo).GET("/read", echo);
    router.Group("/checked", needs_body).POST("/run", echo);
    Serve(std::move(router));

    ExpectAnswer(Send("POST", "/guarded/run", "x"),
                 {"POST", "/guarded/run", 401, "refused", "text/plain"});
    ExpectAnswer(Send("GET", "/guarded/read"),
                 {"GET", "/guarded/read", 401, "refused", "text/plain"});
    // Zero handled calls proves that neither refused request reached echo.
    EXPECT_EQ(handled, 0);
    // Filters and handlers see the request body.
    ExpectAnswer(Send("POST", "/checked/run", "payload"),
                 {"POST", "/checked/run", 200, "got payload", "text/plain"});
    EXPECT_EQ(handled, 1);
}

// "*action" takes the rest of the path, including its leading slash, after the query is stripped
// and the text is percent-decoded: %0A arrives as a newline. "/actions" without a slash does not
// match. A Group() without a prefix serves paths from the root.
TEST_F(RouterTest, WildcardHandsTheRestOfThePathToItsHandler) {
    api::Router router;
    router.Group("/app-agents")
        .GET("/actions/*action",
             [](const httplib::Request&, httplib::Response& response, std::string_view rest) {
                 response.set_content(std::string(rest), "text/plain");
             });
    router.Group().GET("/exact", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("exact", "text/plain");
    });
    Serve(std::move(router));

    const std::vector<Answer> answers = {
        {"GET", "/app-agents/actions/list-apps?x=1", 200, "/list-apps", "text/plain"},
        {"GET", "/app-agents/actions/a/b", 200, "/a/b", "text/plain"},
        {"GET", "/app-agents/actions/", 200, "/", "text/plain"},
        {"GET", "/app-agents/actions/x%0Ay", 200, "/x\ny", "text/plain"},
        {"GET", "/app-agents/actions", 404, "404 page not found", "text/plain"},
        {"POST", "/app-agents/actions/list-apps", 404, "404 page not found", "text/plain"},
        {"HEAD", "/app-agents/actions/list-apps", 404, "", "text/plain"},
        {"GET", "/exact", 200, "exact", "text/plain"},
    };
    for (const Answer& answer : answers)
        ExpectAnswer(Send(answer.method, answer.path, answer.method == "POST" ? "{}" : ""), answer);
}

// An exception of any type, even an int, turns into a 500 with an empty body. The content the
// handler set before throwing is dropped, and the exception text never shows up in a header. The
// request to /ok after each failure shows the server keeps answering.
TEST_F(RouterTest, FailingHandlerGets500WithoutBodyAndTheServerGoesOn) {
    api::Router router;
    router.Group("/fail")
        .GET("/exception",
             [](const httplib::Request&, httplib::Response& response) {
                 response.set_content("half written", "text/plain");
                 throw std::runtime_error("secret detail");
             })
        .GET("/other", [](const httplib::Request&, httplib::Response&) { throw 42; });
    router.Group().GET("/ok", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    Serve(std::move(router));

    for (const std::string path : {"/fail/exception", "/fail/other"}) {
        SCOPED_TRACE(path);
        httplib::Result failed = Send("GET", path);
        ASSERT_TRUE(failed) << httplib::to_string(failed.error());
        EXPECT_EQ(failed->status, 500);
        EXPECT_EQ(failed->body, "");
        for (const auto& [name, value] : failed->headers)
            EXPECT_EQ(value.find("secret"), std::string::npos) << name;
        ExpectAnswer(Send("GET", "/ok"), {"GET", "/ok", 200, "ok", "text/plain"});
    }
}

// Ten handlers stay parked on the condition variable until released. The test passes only if all
// ten are inside at once and /fast is still answered meanwhile, so the server must run more
// handlers concurrently than an eight-thread pool could.
TEST_F(RouterTest, BlockedHandlersDoNotHoldUpOtherRequests) {
    // More than the eight threads of httplib's default pool.
    constexpr int kBlocked = 10;
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool released = false;
    api::Router router;
    router.Group()
        .GET("/block",
             [&](const httplib::Request&, httplib::Response& response) {
                 std::unique_lock lock(mutex);
                 ++entered;
                 changed.notify_all();
                 // Generous bound only so that a broken test cannot hang forever.
                 changed.wait_for(lock, std::chrono::minutes(2), [&] { return released; });
                 response.set_content(released ? "released" : "gave up", "text/plain");
             })
        .GET("/fast", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("fast", "text/plain");
        });
    Serve(std::move(router));

    std::vector<std::optional<httplib::Result>> blocked(kBlocked);
    std::vector<std::thread> blocking;
    // Each thread uses its own client and writes only to its own optional slot, so no result is
    // shared.
    for (auto& result : blocked)
        blocking.emplace_back([&] { result.emplace(NewClient()->Get("/block")); });
    bool all_entered = false;
    {
        std::unique_lock lock(mutex);
        all_entered =
            changed.wait_for(lock, std::chrono::minutes(1), [&] { return entered == kBlocked; });
    }
    std::optional<httplib::Result> fast;
    // /fast is sent only once every blocker is inside. Otherwise fast stays empty, and the ASSERT
    // below stops the test before it is dereferenced.
    if (all_entered) fast.emplace(NewClient()->Get("/fast"));
    {
        // released is set under the mutex and only then notified, so a waiting handler cannot miss
        // the change between its predicate check and its wait.
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // All threads are joined before any ASSERT can return, because they refer to the locals above.
    for (auto& thread : blocking) thread.join();

    ASSERT_TRUE(all_entered) << entered << " of " << kBlocked << " handlers ran at once";
    ExpectAnswer(*fast, {"GET", "/fast", 200, "fast", "text/plain"});
    for (const auto& result : blocked)
        ExpectAnswer(*result, {"GET", "/block", 200, "released", "text/plain"});
}

using ServerTest = ServedRouter;

// Listen on a port that is already served fails. After Stop, Serve returns on the serving thread
// with a non-ok error, which the fixture keeps in stopped_.
TEST_F(ServerTest, ServeReportsWhyItEnded) {
    Serve(api::Api().GetRouter());
    api::Router other;
    api::Server second(other);
    EXPECT_FALSE(second.Listen(port_).ok()) << "the port is taken";

    server_->Stop();
    serving_.join();
    ASSERT_TRUE(stopped_.has_value());
    EXPECT_FALSE(stopped_->ok());
    EXPECT_FALSE(Send("GET", "/app")) << "nothing listens after the stop";
}

// Serve on a server that never listened fails at once. A Stop issued before Serve also makes Serve
// return an error instead of blocking.
TEST(ServerLifecycleTest, StopBeforeServeEndsServeAndNotListeningIsAnError) {
    testing_support::TempRoot root;
    api::Router router = api::Api().GetRouter();
    api::Server unbound(router);
    EXPECT_FALSE(unbound.Serve().ok());

    api::Server server(router);
    zuv::Result<int> port = api::PickPort();
    ASSERT_TRUE(port.ok());
    ASSERT_TRUE(server.Listen(*port).ok());
    server.Stop();
    EXPECT_FALSE(server.Serve().ok());
}

}  // namespace
