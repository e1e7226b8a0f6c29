// Command line of the mock management server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mockserver {

struct Options {
    std::string address = "127.0.0.1";
    int port = 8549;  // 0: any free port, printed in the "listening" line
    std::filesystem::path cert;
    std::filesystem::path key;
    std::string secret;
    std::filesystem::path answers;  // empty: default answers only
    std::filesystem::path log;      // empty: no request log
    std::filesystem::path files;    // empty: no download server
    int http_port = 8550;
};

// The options, or nothing after printing the problem and the usage to standard error.
std::optional<Options> ParseOptions(int argc, char** argv);

}  // namespace mockserver
