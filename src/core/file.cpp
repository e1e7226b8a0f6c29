/*
 * Lists a directory tree, reads a file as lines and overwrites the start of a file in place.
 * Failures come back as zuv::Error values built from errno text. GetFiles drives the recursive
 * Walk, which fills the two parallel vectors of a Listing together, then prints the walk's first
 * error or "<nil>".
 */
#include "core/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace file {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxLineLength = 64 * 1024;

// Adds the entry and, for a directory, its children in name order; remembers the first error
// but goes on, as a walk that reports and continues does.
void Walk(const fs::path& path, Listing& listing, std::error_code& first_error) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a directory is listed as a non-directory
    // and is never descended.
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec) {
        if (!first_error) first_error = ec;
        return;
    }
    FileInfo info;
    info.is_directory = fs::is_directory(status);
    // Only regular files get a size; directories and other entries keep 0.
    if (fs::is_regular_file(status)) info.size = fs::file_size(path, ec);
    info.modified = fs::last_write_time(path, ec);
    listing.paths.push_back(path.string());
    listing.infos.push_back(info);
    if (!info.is_directory) return;

    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        children.push_back(it->path());
    }
    if (ec && !first_error) first_error = ec;
    // Children are sorted before descending, so the listing order does not depend on the order the
    // directory iterator yields.
    std::sort(children.begin(), children.end());
    for (const fs::path& child : children) Walk(child, listing, first_error);
}

}  // namespace

Listing GetFiles(const std::string& directory) {
    Listing listing;
    std::error_code error;
    Walk(directory, listing, error);
    std::printf("%s\n", error ? error.message().c_str() : "<nil>");
    return listing;
}

Lines ReadLines(const std::string& path) {
    Lines result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = zuv::Error("open " + path + ": " + std::strerror(errno));
        return result;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The check runs on the whole line already read, so the over-long line itself is not kept,
        // while earlier lines stay in result.lines.
        if (line.size() > kMaxLineLength) {
            result.error = zuv::Error("bufio.Scanner: token too long");
            return result;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.lines.push_back(std::move(line));
        line.clear();
    }
    return result;
}

zuv::Error WriteWithOnly(const std::string& path, std::string_view text) {
    // There is no O_TRUNC: writing "xy" over a file holding "abcdef" leaves "xycdef".
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return zuv::Error("open " + path + ": " + std::strerror(errno));
    size_t written = 0;
    while (written < text.size()) {
        // Each pwrite targets offset written, so a short write resumes where the last one stopped,
        // and an EINTR failure retries the same chunk.
        ssize_t n =
            ::pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            zuv::Error error("write " + path + ": " + std::strerror(errno));
            ::close(fd);
            return error;
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return zuv::Error("close " + path + ": " + std::strerror(errno));
    return {};
}

}  // namespace file
