/*
 * Wraps POSIX open, read and write with retries on EINTR and errors built by SysError, so ENOENT
 * reaches callers as a NotFound kind.
 */
#include "host/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/unique_fd.h"

namespace host::fileio {

zuv::Error SysError(const std::string& what, int err) {
    return zuv::Error(what + ": " + std::strerror(err),
                      err == ENOENT ? zuv::ErrorKind::NotFound : zuv::ErrorKind::Other);
}

zuv::Error WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return SysError("write", errno);
        }
        // A short write only advances the view; the loop writes the rest.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

zuv::Result<std::string> ReadAll(int fd, size_t limit) {
    std::string out;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SysError("read", errno);
        }
        if (n == 0) return out;
        // Checked before appending, so exactly limit bytes succeed, and a read that would pass the
        // limit fails without being kept.
        if (out.size() + static_cast<size_t>(n) > limit) return zuv::Error("file too large");
        out.append(buffer, static_cast<size_t>(n));
    }
}

zuv::Result<std::string> ReadFile(const std::string& path, size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // errno is read right after open; UniqueFd closes the descriptor on every return.
    if (!fd.valid()) return SysError("open " + path, errno);
    return ReadAll(fd.get(), limit);
}

}  // namespace host::fileio
