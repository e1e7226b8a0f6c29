// Download: a file fetched with ranged requests, each continuing from the bytes already on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/zuvlog.h"
#include "host/paths.h"
#include "host/unique_fd.h"
#include "zuvhttp/transfer.h"
#include "zuvhttp/zuvhttp.h"

namespace zuvhttp {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDownloadDirectory = "C:\\Download\\ZUVMovaraAgent";
constexpr int kAttempts = 5;

zuv::Error ErrnoError(const std::string& what) {
    return zuv::Error(what + ": " + std::strerror(errno));
}

// Appends a streamed body to the file through a fixed 4 KiB buffer.
class BufferedWriter {
public:
    explicit BufferedWriter(int fd) : fd_(fd) {}

    zuv::Error Write(std::string_view piece) {
        while (!piece.empty()) {
            size_t take = std::min(piece.size(), buffer_.size() - used_);
            std::memcpy(buffer_.data() + used_, piece.data(), take);
            used_ += take;
            piece.remove_prefix(take);
            if (used_ == buffer_.size()) {
                if (zuv::Error error = Flush()) return error;
            }
        }
        return {};
    }

    zuv::Error Flush() {
        size_t done = 0;
        while (done < used_) {
            ssize_t wrote = ::write(fd_, buffer_.data() + done, used_ - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return ErrnoError("write");
            done += static_cast<size_t>(wrote);
        }
        used_ = 0;
        return {};
    }

private:
    int fd_;
    std::array<char, 4096> buffer_{};
    size_t used_ = 0;
};

struct AttemptResult {
    int status = 1;          // 1: no answer
    long long expected = 0;  // bytes held before the attempt plus the declared body length
    zuv::Error error;
};

// One ranged request from byte `held` on, its body appended to the file.
AttemptResult download(const std::string& url, int fd, long long held) {
    Exchange exchange{"GET", url, {"Range: bytes=" + std::to_string(held) + "-"}, std::nullopt};
    BufferedWriter writer(fd);
    zuv::Error write_error;
    Receiver receiver{[&](const Head& head) {
                          zuvlog::Println(head.status_code);
                          if (head.status_code != 200 && head.status_code != 206) return false;
                          if (::fchmod(fd, 0600) != 0) zuvlog::Println(ErrnoError("chmod"));
                          // A 200 carries the whole file: what an earlier attempt left goes.
                          if (head.status_code == 200 && ::ftruncate(fd, 0) != 0) {
                              zuvlog::Println(ErrnoError("truncate"));
                          }
                          return true;
                      },
                      [&](std::string_view piece) {
                          write_error = writer.Write(piece);
                          return write_error.ok();
                      }};
    Outcome outcome = Perform(getDefaultClient(url), exchange, receiver);
    if (!outcome.head) {
        zuvlog::Println(outcome.error);
        return {1, 0, outcome.error};
    }
    int status = outcome.head->status_code;
    long long expected = held + outcome.declared_length;
    if (status != 200 && status != 206) return {status, expected, zuv::Error(outcome.head->status)};
    // A body cut short is only logged: the next attempt asks for the rest.
    if (outcome.error) zuvlog::Println(write_error ? write_error : outcome.error);
    zuv::Error flushed = writer.Flush();
    if (flushed) zuvlog::Println(flushed);
    return {status, expected, flushed};
}

}  // namespace

zuv::Error Download(const std::string& url, const std::string& file_name) {
    fs::path path = host::MapPath(std::string(kDownloadDirectory) + "\\" + file_name);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::printf("%s\n", ec ? ec.message().c_str() : "<nil>");
    fs::remove(path, ec);
    std::printf("%s\n", ec ? ec.message().c_str() : "<nil>");
    host::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!file.valid()) return ErrnoError("open " + path.string());

    long long held = 0;
    for (int n = 1; n <= kAttempts; ++n) {
        zuvlog::Println("第", n, "次尝试断点下载");
        AttemptResult attempt = download(url, file.get(), held);
        if (attempt.status == 200) {
            zuvlog::Println("不支持断点下载");
            return attempt.error;
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) {
            // The size on disk is the only measure of progress: without it a further attempt
            // could ask for the wrong range and corrupt the file, so the download ends here.
            zuv::Error error = ErrnoError("stat " + path.string());
            std::printf("%s\n", error.message().c_str());
            return error;
        }
        if (attempt.expected > 0 && info.st_size >= attempt.expected) return attempt.error;
        held = info.st_size;
    }
    return zuv::Error("download failed");
}

}  // namespace zuvhttp
