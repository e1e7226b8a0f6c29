/*
 * Tests port selection. PickPort asks a probe again until the answer differs from
 * api::kClientWebPort, and it hands a probe error straight back. GetTcpAddr returns a free port
 * without leaving listening descriptors open.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "api/router.h"
#include "api/server.h"

namespace {

// A probe that hands out the given answers in turn.
api::PortProbe Scripted(std::vector<zuv::Result<int>> answers, int& calls) {
    // calls is captured by reference so the test can count probe calls. at() throws on a call
    // beyond the scripted answers, so an extra call fails the case.
    return [answers = std::move(answers), &calls] { return answers.at(calls++); };
}

TEST(PickPortTest, NeverHandsOutTheClientWebPort) {
    struct Case {
        std::vector<zuv::Result<int>> answers;
        int calls;
        zuv::Result<int> expected;
    };
    // Second case: two rejected answers, then 4321 on the third call. Third case: the error ends
    // the search after two calls.
    const std::vector<Case> cases = {
        {{4321}, 1, 4321},
        {{api::kClientWebPort, api::kClientWebPort, 4321}, 3, 4321},
        {{api::kClientWebPort, zuv::Error("no port")}, 2, zuv::Error("no port")},
    };
    for (const Case& c : cases) {
        int calls = 0;
        zuv::Result<int> port = api::PickPort(Scripted(c.answers, calls));
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(port.ok(), c.expected.ok());
        if (port.ok()) {
            EXPECT_EQ(*port, *c.expected);
        } else {
            EXPECT_EQ(port.error().Text(), c.expected.error().Text());
        }
    }
}

// Counts entries of /proc/self/fd, which exists only on Linux. The iterator's own directory
// descriptor is counted on every call, so counts taken before and after still compare equally.
size_t OpenFiles() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(GetTcpAddrTest, ReleasesAPortThatCanBeBoundAgain) {
    size_t before = OpenFiles();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(api::GetTcpAddr().ok());
    EXPECT_EQ(OpenFiles(), before) << "listeners left open";

    zuv::Result<int> port = api::GetTcpAddr();
    ASSERT_TRUE(port.ok()) << port.error().Text();
    EXPECT_GT(*port, 0);
    api::Router router;
    api::Server server(router);
    // Binding the returned port again shows that GetTcpAddr closed its probe socket.
    EXPECT_TRUE(server.Listen(*port).ok());
}

}  // namespace
