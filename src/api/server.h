// The local HTTP servers' common part: serves a Router on a loopback port with one thread per
// connection, the access log, recovery from failing handlers and the plain-text 404 answer.
//
//   api::Server server(router);
//   zuv::Error stopped = server.Serve(port);  // blocks; another thread may call server.Stop()
#pragma once

#include <functional>
#include <memory>

#include "api/router.h"
#include "base/result.h"

namespace api {

// The client web server's fixed loopback port; the API server never takes it.
inline constexpr int kClientWebPort = 50134;

class Server {
public:
    // `router` must outlive the server.
    explicit Server(const Router& router);
    // Serve must have returned before the server is destroyed.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1:port (loopback only); from then on connections queue until served.
    zuv::Error Listen(int port);
    // Serves the bound port until Stop or a failure of the listening socket, and returns why it
    // ended; it never returns a success. Requests in progress are answered first.
    zuv::Error Serve();
    // Listen, then Serve: fails at once when the port cannot be bound.
    zuv::Error Serve(int port);
    // Makes Serve return; safe from any thread, also before Serve has begun. The accept loop sees
    // the stop at its next idle moment (a tenth of a second without a new connection).
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using PortProbe = std::function<zuv::Result<int>()>;

// A free loopback port, as the system hands it out: listens on 127.0.0.1:0, reads the port and
// closes the listener again. The caller binds the port afresh afterwards.
zuv::Result<int> GetTcpAddr();

// The API server's port: asks the probe again for as long as it hands out kClientWebPort.
zuv::Result<int> PickPort(const PortProbe& probe = GetTcpAddr);

}  // namespace api
