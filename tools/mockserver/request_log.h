// The request log: one JSON object per line and request, flushed at once so that a test can
// read it while the server runs.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

namespace mockserver {

class RequestLog {
public:
    // An empty path logs nothing.
    explicit RequestLog(const std::filesystem::path& file);

    bool ok() const { return !out_.is_open() || out_.good(); }

    // `action` and `signature_ok` are null where they do not apply (downloads, unknown paths).
    void Record(const httplib::Request& request, const nlohmann::json& action,
                const nlohmann::json& signature_ok, int status);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

}  // namespace mockserver
