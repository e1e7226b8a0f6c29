// Shared by the host tests: a private host root per test, and running the zuvhost tool.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace host_test {

// Points ZUV_HOST_ROOT at a fresh temporary directory for the test's duration.
class HostRootTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

struct ToolResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs zuvhost with `args` in a child process and waits for it.
ToolResult RunZuvhost(const std::vector<std::string>& args);

// Starts zuvhost with `args` without waiting; its output goes to /dev/null.
pid_t StartZuvhost(const std::vector<std::string>& args);

// Waits for a child and gives its exit code (-1 when it did not exit normally).
int WaitExitCode(pid_t pid);

}  // namespace host_test
