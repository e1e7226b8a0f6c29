// The agent's peers for integration tests of its server calls: test certificates, a provisioned
// desktop identity, and mock management servers with their request logs.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/certificates.h"
#include "support/child_process.h"

namespace testing_support {

// Every log line the agent wrote under the host root, all topics and levels.
inline std::string AgentLog(const std::filesystem::path& root) {
    std::string out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        if (entry.path().extension() == ".log") out += ReadAll(entry.path());
    }
    return out;
}

// `zuvhost init` with the given options added; whether it succeeded.
inline bool Provision(const std::filesystem::path& root, const std::vector<std::string>& options) {
    std::vector<std::string> arguments{"init"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ChildProcess init(ZUVHOST_PATH, arguments, root / "init.txt");
    return init.WaitForExit(std::chrono::seconds(30)) == 0;
}

// One mock management server, stopped with the object.
class MockServer {
public:
    MockServer(const std::filesystem::path& dir, const std::string& address,
               std::vector<std::string> extra)
        : log_(dir / ("requests-" + address + ".jsonl")) {
        std::vector<std::string> arguments{"--address", address, "--log", log_.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process_ = std::make_unique<ChildProcess>(MOCK_SERVER_PATH, arguments,
                                                  dir / ("mock-" + address + ".txt"));
        std::regex ready(R"(listening https://[0-9.]+:(\d+)(?: http://[0-9.]+:(\d+))?\n)");
        std::smatch match;
        std::string output;
        if (WaitUntil([&] {
                output = process_->Output();
                return std::regex_search(output, match, ready);
            })) {
            https_port_ = std::stoi(match[1]);
            if (match[2].matched) http_port_ = std::stoi(match[2]);
        }
    }

    bool ready() const { return https_port_ > 0; }
    int http_port() const { return http_port_; }
    std::string Output() const { return process_->Output(); }

    void Stop() {
        process_->Signal(SIGTERM);
        process_->WaitForExit(std::chrono::seconds(10));
    }

    std::vector<nlohmann::json> Requests() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

private:
    std::filesystem::path log_;
    std::unique_ptr<ChildProcess> process_;
    int https_port_ = 0;
    int http_port_ = 0;
};

}  // namespace testing_support
