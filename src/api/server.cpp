#include "api/server.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "api/access_log.h"
#include "core/zuvlog.h"

namespace api {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Short, so that a stop waits on an idle kept-alive connection for at most this long.
constexpr time_t kKeepAliveSeconds = 1;
// Requests served on one kept-alive connection before it is closed.
constexpr size_t kKeepAliveMaxRequests = 10000;
// How often the accept loop looks for a pending stop.
constexpr time_t kIdleMicroseconds = 100000;
// Every path goes to the router; httplib caps request targets at 8 KiB, which keeps this
// pattern's backtracking shallow. "[\s\S]" rather than "." so that decoded line breaks match too.
constexpr const char* kAnyPath = R"([\s\S]*)";
constexpr const char* kNotFoundText = "404 page not found";

// httplib's default pool has a fixed number of threads, so a few handlers that block for minutes
// would starve every other request: each connection gets a thread of its own instead. The accept
// loop is the only caller of enqueue, shutdown and on_idle.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    explicit ThreadPerConnection(std::function<void()> on_idle) : on_idle_(std::move(on_idle)) {}

    void enqueue(std::function<void()> task) override {
        JoinFinished();
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            workers_.push_back({std::thread([task, done] {
                                    task();
                                    *done = true;
                                }),
                                done});
        } catch (const std::system_error& error) {
            // Out of threads: serve this connection on the accept loop rather than drop it.
            zuvlog::PrintlnError("api: no thread for a connection:", error.what());
            task();
        }
    }

    void shutdown() override {
        for (Worker& worker : workers_) worker.thread.join();
        workers_.clear();
    }

    void on_idle() override { on_idle_(); }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void JoinFinished() {
        std::erase_if(workers_, [](Worker& worker) {
            if (!*worker.done) return false;
            worker.thread.join();
            return true;
        });
    }

    std::function<void()> on_idle_;
    std::vector<Worker> workers_;
};

// httplib's default options add SO_REUSEPORT, with which a second server binds a port already in
// use and takes a share of its connections; a taken port must make Listen fail instead.
// SO_REUSEADDR alone still lets a restarted agent bind past connections in TIME_WAIT.
void ReuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// A request is read, routed and answered on one thread, so its start time can wait there for the
// access logger.
thread_local std::optional<std::chrono::steady_clock::time_point> request_start;

httplib::Server::HandlerResponse MarkStart(const httplib::Request&, httplib::Response&) {
    request_start = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
}

void LogAccess(const httplib::Request& request, const httplib::Response& response) {
    std::chrono::nanoseconds latency{0};
    if (request_start) latency = std::chrono::steady_clock::now() - *request_start;
    request_start.reset();
    std::string path = request.path;
    if (size_t query = request.target.find('?'); query != std::string::npos)
        path += request.target.substr(query);
    WriteAccessLine({std::chrono::system_clock::now(), response.status, latency,
                     request.remote_addr, request.method, path});
}

// Without an exception handler httplib would copy the exception text into a response header.
void Recover(const httplib::Request& request, httplib::Response& response,
             std::exception_ptr failure) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    zuvlog::PrintlnError("api: handler failed:", request.method, request.path, what);
    response = httplib::Response();
    response.status = 500;
}

// Every 404 without a body of its own gets the common plain-text one. Reports Unhandled either
// way, which keeps httplib from applying a request's Range header to it.
httplib::Server::HandlerResponse FillNotFound(const httplib::Request&,
                                              httplib::Response& response) {
    if (response.status == 404 && response.body.empty())
        response.set_content(kNotFoundText, "text/plain");
    return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

struct Server::Impl {
    explicit Impl(const Router& router) : router(router) {}

    const Router& router;
    httplib::Server http;
    std::atomic<bool> stopping{false};
    bool bound = false;
};

Server::Server(const Router& router) : impl_(std::make_unique<Impl>(router)) {
    Impl* impl = impl_.get();
    httplib::Server& http = impl->http;
    // httplib's own stop() does nothing until the accept loop runs; letting the loop stop itself
    // on its idle tick makes a stop that comes early take effect too.
    http.new_task_queue = [impl] {
        return new ThreadPerConnection([impl] {
            if (impl->stopping) impl->http.stop();
        });
    };
    http.set_idle_interval(0, kIdleMicroseconds);
    http.set_socket_options(ReuseAddressOnly);
    http.set_keep_alive_timeout(kKeepAliveSeconds);
    // A kept-alive client sends request after request: closing every few of them would cost a
    // connection and a thread each time.
    http.set_keep_alive_max_count(kKeepAliveMaxRequests);
    // Headers and body leave in separate writes; with Nagle's algorithm the body would wait for
    // the client's delayed acknowledgement of the headers (tens of milliseconds per answer).
    http.set_tcp_nodelay(true);
    http.set_pre_routing_handler(MarkStart);
    // Routing runs in handlers rather than in the pre-routing hook because httplib calls that hook
    // before it reads the body, which handlers and filters need. Static mounts (checked by
    // httplib before any handler) keep working in front of the router.
    httplib::Server::Handler dispatch = [impl](const httplib::Request& request,
                                               httplib::Response& response) {
        impl->router.Dispatch(request, response);
    };
    http.Get(kAnyPath, dispatch);
    http.Post(kAnyPath, dispatch);
    http.Put(kAnyPath, dispatch);
    http.Patch(kAnyPath, dispatch);
    http.Delete(kAnyPath, dispatch);
    http.Options(kAnyPath, dispatch);
    http.set_exception_handler(Recover);
    http.set_error_handler(httplib::Server::HandlerWithResponse(FillNotFound));
    http.set_logger(LogAccess);
}

Server::~Server() {
    // httplib closes a listening socket only from its accept loop: run the loop once, stopped at
    // its first idle tick, to let go of a port that was bound but never served.
    if (impl_->bound) {
        Stop();
        Serve();
    }
}

zuv::Error Server::Listen(int port) {
    if (!impl_->http.bind_to_port(kLoopback, port))
        return zuv::Error("listen tcp " + std::string(kLoopback) + ":" + std::to_string(port) +
                          ": cannot bind");
    impl_->bound = true;
    return {};
}

zuv::Error Server::Serve() {
    if (!impl_->bound) return zuv::Error("api server: not listening");
    bool stopped = impl_->http.listen_after_bind();
    impl_->bound = false;
    return zuv::Error(stopped ? "api server: stopped" : "api server: accepting connections failed");
}

zuv::Error Server::Serve(int port) {
    if (zuv::Error error = Listen(port)) return error;
    return Serve();
}

void Server::Stop() { impl_->stopping = true; }

zuv::Result<int> GetTcpAddr() {
    httplib::Server probe;
    // As in ~Server: the accept loop closes the listener at its first idle tick.
    probe.new_task_queue = [&probe] { return new ThreadPerConnection([&probe] { probe.stop(); }); };
    probe.set_idle_interval(0, 1000);
    int port = probe.bind_to_any_port(kLoopback);
    if (port <= 0) return zuv::Error("listen tcp " + std::string(kLoopback) + ":0: cannot bind");
    probe.listen_after_bind();
    return port;
}

zuv::Result<int> PickPort(const PortProbe& probe) {
    while (true) {
        zuv::Result<int> port = probe();
        if (!port.ok() || *port != kClientWebPort) return port;
    }
}

}  // namespace api
