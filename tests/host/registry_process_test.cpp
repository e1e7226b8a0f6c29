// Writers and readers in other processes: no lost update, and no stale read from the cache.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/host_fixture.h"
#include "host/registry.h"

namespace host::registry {
namespace {

using host_test::HostRootTest;

class RegistryProcessTest : public HostRootTest {};

// 2 processes times 2 threads times 50 values: 200 distinct names must survive.
constexpr int kProcesses = 2;
constexpr int kThreads = 2;
constexpr int kValuesPerThread = 50;

// The child's part: several threads, each writing its own values to the shared key.
int WriteValues(int process) {
    // Runs in a forked child, which opens the key itself instead of using the parent's Key object.
    auto key = Key::Open(Root::LocalMachine, "SOFTWARE\\Shared");
    if (!key.ok()) return 1;
    std::atomic<bool> failed = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValuesPerThread; ++i) {
                // Names like p1t0v49 are unique per process, thread and index, so any missing name
                // is a lost update.
                std::string name = "p" + std::to_string(process) + "t" + std::to_string(t) + "v" +
                                   std::to_string(i);
                // SetValue's result is false on success. ~0u matches no index from 0 to 49, so a
                // failed read can never pass the check.
                if (key->SetValue(name, Value::Dword(static_cast<uint32_t>(i)))) failed = true;
                if (key->GetDword(name).value_or(~0u) != static_cast<uint32_t>(i)) failed = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    return failed ? 1 : 0;
}

TEST_F(RegistryProcessTest, ConcurrentWritersInSeveralProcessesLoseNoValue) {
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Shared");
    ASSERT_TRUE(key.ok());
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // _exit keeps the child from returning into the test body and from running the exit
        // handlers and static destructors it inherited from the parent.
        if (pid == 0) ::_exit(WriteValues(p));
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_EQ(host_test::WaitExitCode(pid), 0);

    auto values = key->Values();
    ASSERT_TRUE(values.ok()) << values.error().Text();
    std::set<std::string> names;
    for (const auto& entry : *values) names.insert(entry.first);
    // A name listed twice would make the set smaller than the list.
    EXPECT_EQ(names.size(), values->size());
    EXPECT_EQ(names.size(), static_cast<size_t>(kProcesses * kThreads * kValuesPerThread));
}

TEST_F(RegistryProcessTest, ChangeByAnotherProcessIsSeenByTheNextRead) {
    auto key = Key::Create(Root::LocalMachine, "SOFTWARE\\Seen");
    ASSERT_TRUE(key.ok());
    ASSERT_FALSE(key->SetValue("Mode", Value::String("aaaa")));
    // Reading before the tool runs gives the key a copy that it could later serve stale.
    ASSERT_EQ(key->GetString("Mode").value_or(""), "aaaa");

    // Same size and type: only the file's identity tells the cached copy is old.
    auto tool = host_test::RunZuvhost(
        {"reg", "add", "HKLM\\SOFTWARE\\Seen", "/v", "Mode", "/d", "bbbb", "/f"});
    ASSERT_EQ(tool.exit_code, 0) << tool.err;
    // The next read must notice that the file changed and return bbbb.
    EXPECT_EQ(key->GetString("Mode").value_or(""), "bbbb");
}

}  // namespace
}  // namespace host::registry
