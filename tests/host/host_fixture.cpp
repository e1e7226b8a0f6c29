/*
 * Backs the host tests. HostRootTest gives each test a fresh temporary directory exported as
 * ZUV_HOST_ROOT, and the runners start the ZUVHOST_PATH binary with posix_spawn, its standard
 * output and error bound to given descriptors. RunZuvhost binds them to pipes, drains both and
 * then reaps the child; StartZuvhost sends them to /dev/null and leaves reaping to WaitExitCode.
 */
#include "host/host_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace host_test {

namespace {

// The returned pointers point into the strings of args, so args must stay alive and unchanged
// while argv is in use.
std::vector<char*> Argv(std::vector<std::string>& args) {
    args.insert(args.begin(), ZUVHOST_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

std::string ReadToEnd(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

// The pipes are close-on-exec, so in the child only the copies that dup2 makes on descriptors 1
// and 2 stay open.
pid_t Spawn(std::vector<std::string> args, int out_fd, int err_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    std::vector<char*> argv = Argv(args);
    pid_t pid = -1;
    // Passing environ lets the child see ZUV_HOST_ROOT as SetUp set it.
    int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

}  // namespace

void HostRootTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zuv-host-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("ZUV_HOST_ROOT", root_.c_str(), 1);
}

void HostRootTest::TearDown() {
    ::unsetenv("ZUV_HOST_ROOT");
    std::filesystem::remove_all(root_);
}

ToolResult RunZuvhost(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    ToolResult result;
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    // Both write ends are closed in the parent before reading, because an open one would keep
    // ReadToEnd from ever seeing end of file. If the spawn failed, the reads give empty text and
    // exit_code stays -1.
    pid_t pid = Spawn(args, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    // Outputs are a few lines, far below a pipe's capacity: reading one after the other is safe.
    result.out = ReadToEnd(out[0]);
    result.err = ReadToEnd(err[0]);
    if (pid > 0) result.exit_code = WaitExitCode(pid);
    return result;
}

pid_t StartZuvhost(const std::vector<std::string>& args) {
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = Spawn(args, null, null);
    ::close(null);
    return pid;
}

int WaitExitCode(pid_t pid) {
    int status = 0;
    // -1 covers both a failed wait and a child ended by a signal.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace host_test
