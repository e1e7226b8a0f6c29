/*
 * Loads the mock server's answers file: a JSON object whose "/..." keys map action paths to lists
 * of answers, and whose "downloads" key maps file names to lists of download plans. Refresh parses
 * the file again only when its inode, size or modification time has changed, and swaps the new
 * tables in only when the whole file parsed, so a bad edit keeps the old tables and returns an
 * error message. NextAnswer and NextDownload hand out a key's entries in order, repeat the last
 * one once the list is used up, and return a default for unknown keys. All three public methods
 * take the same mutex.
 */
#include "answers.h"

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace mockserver {

namespace {

using nlohmann::json;

// Non-empty array of objects under `where`; a mistyped file should fail loudly, not answer oddly.
const json& Entries(const json& value, const std::string& where) {
    // An empty array is rejected because Next reads entry size() - 1, which would wrap around for
    // an empty list.
    if (!value.is_array() || value.empty()) {
        throw std::runtime_error(where + ": expected a non-empty array");
    }
    for (const json& entry : value) {
        if (!entry.is_object()) throw std::runtime_error(where + ": entries must be objects");
    }
    return value;
}

// The fallback is 200 for actions and 0 for download plans, where 0 means no status was set.
int Status(const json& entry, const std::string& where, int fallback) {
    if (!entry.contains("status")) return fallback;
    const json& status = entry["status"];
    // Only integers from 100 to 599 pass; a string such as "404" is rejected.
    if (!status.is_number_integer() || status.get<int>() < 100 || status.get<int>() > 599) {
        throw std::runtime_error(where + ": \"status\" must be an HTTP status code");
    }
    return status.get<int>();
}

ActionAnswer ParseAnswer(const json& entry, const std::string& where) {
    ActionAnswer answer{Status(entry, where, 200), ""};
    if (entry.contains("body")) {
        const json& body = entry["body"];
        // A string body is sent as it is (e.g. "busy"); any other JSON value is sent as its
        // compact dump.
        answer.body = body.is_string() ? body.get<std::string>() : body.dump();
    }
    return answer;
}

DownloadPlan ParsePlan(const json& entry, const std::string& where) {
    DownloadPlan plan;
    plan.status = Status(entry, where, 0);
    if (entry.contains("ignore_ranges")) {
        if (!entry["ignore_ranges"].is_boolean()) {
            throw std::runtime_error(where + ": \"ignore_ranges\" must be true or false");
        }
        plan.ignore_ranges = entry["ignore_ranges"].get<bool>();
    }
    if (entry.contains("break_after")) {
        // Only non-negative integers pass, so negative and fractional counts are rejected.
        if (!entry["break_after"].is_number_unsigned()) {
            throw std::runtime_error(where + ": \"break_after\" must be a byte count");
        }
        plan.break_after = entry["break_after"].get<size_t>();
    }
    return plan;
}

}  // namespace

AnswerBook::AnswerBook(std::filesystem::path file) : file_(std::move(file)) {}

std::string AnswerBook::Refresh() {
    std::lock_guard lock(mutex_);
    // When no file was given there is nothing to load, and that is not an error.
    if (file_.empty()) return "";
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0) return file_.string() + ": cannot be read";
    // The modification time in nanoseconds, so two edits within the same second still count as a
    // change.
    Stamp stamp{info.st_ino, info.st_size,
                info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    // An unchanged file keeps the current tables and counters, so the sequences keep advancing.
    if (stamp == stamp_) return "";

    // Parsed into locals so that an exception part-way through leaves actions_ and downloads_
    // untouched.
    Sequences<ActionAnswer> actions;
    Sequences<DownloadPlan> downloads;
    try {
        std::ifstream in(file_);
        json document = json::parse(in);
        if (!document.is_object()) throw std::runtime_error("expected a JSON object");
        for (const auto& [key, value] : document.items()) {
            if (key == "downloads") {
                if (!value.is_object()) throw std::runtime_error("downloads: expected an object");
                for (const auto& [name, entries] : value.items()) {
                    for (const json& entry : Entries(entries, name)) {
                        downloads[name].push_back(ParsePlan(entry, name));
                    }
                }
            } else if (key.starts_with("/")) {
                for (const json& entry : Entries(value, key)) {
                    actions[key].push_back(ParseAnswer(entry, key));
                }
            } else {
                throw std::runtime_error(key + ": neither an action path nor \"downloads\"");
            }
        }
    } catch (const std::exception& error) {
        // stamp_ is not updated here, so the next Refresh reads the file again even if it has not
        // changed.
        return file_.string() + ": " + error.what();
    }
    actions_ = std::move(actions);
    downloads_ = std::move(downloads);
    // Counters restart, so a changed file serves every sequence from its first entry.
    action_counts_.clear();
    download_counts_.clear();
    stamp_ = stamp;
    return "";
}

template <class T>
T AnswerBook::Next(const Sequences<T>& sequences, std::map<std::string, size_t>& counts,
                   const std::string& key, const T& fallback) {
    auto found = sequences.find(key);
    if (found == sequences.end()) return fallback;
    // operator[] starts a new key at 0. With 3 entries the fifth call gets index 4, and min(4, 2)
    // returns the last entry.
    size_t index = counts[key]++;
    return found->second[std::min(index, found->second.size() - 1)];
}

ActionAnswer AnswerBook::NextAnswer(const std::string& action) {
    std::lock_guard lock(mutex_);
    // Actions with no entry in the file get kDefaultAnswer and do not create a counter.
    return Next(actions_, action_counts_, action, kDefaultAnswer);
}

DownloadPlan AnswerBook::NextDownload(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A name with no plan gets a default-constructed DownloadPlan.
    return Next(downloads_, download_counts_, name, DownloadPlan{});
}

}  // namespace mockserver
