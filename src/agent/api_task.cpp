/*
 * Runs the local API server as the agent's start-up task. RunApiTask records the start time, then
 * RunApiServer builds the router, picks a port and stores it in the configuration. Depending on
 * the program type the port is registered, written as the helper's port or replaced by the fixed
 * development port, and the server then serves on whatever port the configuration holds. When
 * Serve returns, its error is logged and the done signal is raised.
 */
#include "agent/api_task.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "api/api.h"
#include "api/server.h"
#include "core/config.h"
#include "core/timetext.h"
#include "core/zuvlog.h"
#include "sys/registration.h"

namespace agent {

namespace {

constexpr std::string_view kDevPort = "9527";

// The time format has no field below seconds, so the milliseconds are appended; an epoch count
// ending in 12345 ms gives ".345Z".
std::string UtcNowWithMilliseconds() {
    auto now = std::chrono::system_clock::now();
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char fraction[8];
    // Six bytes are needed (".", three digits, "Z", terminator); eight leave room.
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(milliseconds));
    return timetext::Utc(now, "%Y-%m-%dT%H:%M:%S") + fraction;
}

void Register() {
    const std::string port = config::HttpPort();
    sys::Register64("HTTPPort", port);
    sys::Register64("IsDefaultInBlockList", uint32_t{0});
    sys::Register64("SocketPort", std::string("4881"));
    sys::Register6432("HTTPPort", port);
    sys::Register6432("IsDefaultInBlockList", uint32_t{0});
    // Only the last write's result is kept, so the logged success reflects that write alone.
    zuv::Error last = sys::Register6432("SocketPort", std::string("4881"));
    zuvlog::Println("注册启动信息成功：", last.ok());
    sys::WriteMainHttpPort(port);
}

zuv::Error RunApiServer() {
    zuvlog::Println("runApiServer");
    api::Router router = api::Api().GetRouter();
    zuv::Result<int> port = api::PickPort();
    if (!port.ok()) {
        config::CheckErr(port.error());
        return port.error();
    }
    zuvlog::Println("【runApi】", *port);
    config::SetHttpPort(std::to_string(*port));

    const std::string mode = config::ProgramType();
    if (mode == "main") {
        Register();
    } else if (mode == "helper") {
        sys::WriteHelperHttpPort(config::HttpPort());
    } else {
        // A dev run serves on 9527 whatever port was picked above.
        config::SetHttpPort(kDevPort);
    }
    api::Server server(router);
    // The port is read back from the configuration, so the dev override above is the one served.
    return server.Serve(std::stoi(config::HttpPort()));
}

}  // namespace

void RunApiTask(DoneSignal& done) {
    config::SetRunTime(UtcNowWithMilliseconds());
    zuv::Error stopped = RunApiServer();
    zuvlog::Println("Api server is stopped, this error message is ", stopped);
    done.Raise();
}

}  // namespace agent
