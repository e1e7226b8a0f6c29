// A router served on a free loopback port for one test, with a client to reach it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "api/router.h"
#include "api/server.h"
#include "support/temp_root.h"

namespace api_testing {

class ServedRouter : public ::testing::Test {
protected:
    // Serves `router` (kept by the fixture) until the test ends.
    void Serve(api::Router router) {
        router_ = std::move(router);
        server_ = std::make_unique<api::Server>(router_);
        zuv::Result<int> port = api::PickPort();
        ASSERT_TRUE(port.ok()) << port.error().Text();
        port_ = *port;
        zuv::Error listening = server_->Listen(port_);
        ASSERT_TRUE(listening.ok()) << listening.Text();
        serving_ = std::thread([this] { stopped_ = server_->Serve(); });
    }

    void TearDown() override {
        if (!serving_.joinable()) return;
        server_->Stop();
        serving_.join();
    }

    // A client of its own, so that threads of a test do not share a connection.
    std::unique_ptr<httplib::Client> NewClient() const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client->set_connection_timeout(10);
        client->set_read_timeout(60);
        return client;
    }

    httplib::Result Send(const std::string& method, const std::string& path,
                         const std::string& body = "") const {
        httplib::Request request;
        request.method = method;
        request.path = path;
        request.body = body;
        if (!body.empty()) request.set_header("Content-Type", "text/plain");
        return NewClient()->send(request);
    }

    testing_support::TempRoot root_;
    api::Router router_;
    std::unique_ptr<api::Server> server_;
    int port_ = 0;
    std::thread serving_;
    std::optional<zuv::Error> stopped_;
};

}  // namespace api_testing
