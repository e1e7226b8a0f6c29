// The answers file: what the server answers to each action and how it serves each download.
// The n-th request of an action (or of a file) gets the n-th entry, the last one repeating. The
// file is re-read when it changes, and then every sequence starts again at its first entry.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mockserver {

struct ActionAnswer {
    int status = 200;
    std::string body;
};

struct DownloadPlan {
    int status = 0;  // 0: serve the file; otherwise answer this status and nothing else
    bool ignore_ranges = false;
    std::optional<size_t> break_after;  // body bytes to send before breaking the connection
};

// Answer of an action that the file does not name.
inline const ActionAnswer kDefaultAnswer{200, R"({"code":0})"};

class AnswerBook {
public:
    // An empty path means no file: every action gets the default answer, every file is served.
    explicit AnswerBook(std::filesystem::path file);

    // Reads the file if it changed since the last read; the error text, empty on success. After a
    // failed read the previous answers stay in force and the next call tries again.
    std::string Refresh();

    ActionAnswer NextAnswer(const std::string& action);
    DownloadPlan NextDownload(const std::string& name);

private:
    struct Stamp {
        ino_t inode = 0;
        off_t size = -1;
        long long mtime_ns = -1;
        bool operator==(const Stamp&) const = default;
    };
    template <class T>
    using Sequences = std::map<std::string, std::vector<T>>;

    template <class T>
    static T Next(const Sequences<T>& sequences, std::map<std::string, size_t>& counts,
                  const std::string& key, const T& fallback);

    std::mutex mutex_;
    std::filesystem::path file_;
    Stamp stamp_;
    Sequences<ActionAnswer> actions_;
    Sequences<DownloadPlan> downloads_;
    std::map<std::string, size_t> action_counts_;
    std::map<std::string, size_t> download_counts_;
};

}  // namespace mockserver
