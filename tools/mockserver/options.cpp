/*
 * Turns the command line into Options, read as flag and value pairs. Each flag is looked up in a
 * table of setters that write into one local Options, and a setter that returns false ends
 * parsing. Once every pair is read, both the certificate and the key must be set. Any problem
 * prints a message and the usage to standard error and yields nothing, so a partly filled Options
 * never escapes.
 */
#include "options.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>

namespace mockserver {

namespace {

constexpr const char* kUsage =
    "usage: zuv-mock-server --cert PEM --key PEM [--secret TEXT | --secret-file FILE]\n"
    "                       [--address IP] [--port N]\n"
    "                       [--answers JSON] [--log FILE] [--files DIR [--http-port N]]\n"
    "  --port and --http-port take 0 for any free port; see README.md\n";

// Only a whole decimal number from 0 to 65535 passes: for "80x" the parse stops before the end of
// the text, and "-1" parses but fails the range check; a partial value left in `port` is harmless
// because ParseOptions then returns nothing.
bool ParsePort(const std::string& text, int& port) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port >= 0 && port < 65536;
}

// Fails when the file cannot be opened or has no line at all; getline drops the newline, so a key
// file ending in a newline still gives the bare key.
bool ReadFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

std::optional<Options> Fail(const std::string& problem) {
    std::cerr << "zuv-mock-server: " << problem << '\n' << kUsage;
    return std::nullopt;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    const std::map<std::string, std::function<bool(const std::string&)>> setters{
        {"--address", [&](const std::string& v) { return options.address = v, true; }},
        {"--port", [&](const std::string& v) { return ParsePort(v, options.port); }},
        {"--cert", [&](const std::string& v) { return options.cert = v, true; }},
        {"--key", [&](const std::string& v) { return options.key = v, true; }},
        {"--secret", [&](const std::string& v) { return options.secret = v, true; }},
        // A file keeps the key out of the process list; its first line is the key.
        {"--secret-file", [&](const std::string& v) { return ReadFirstLine(v, options.secret); }},
        {"--answers", [&](const std::string& v) { return options.answers = v, true; }},
        {"--log", [&](const std::string& v) { return options.log = v, true; }},
        {"--files", [&](const std::string& v) { return options.files = v, true; }},
        {"--http-port", [&](const std::string& v) { return ParsePort(v, options.http_port); }},
    };
    // Steps by two because each flag takes the next word as its value; a flag given twice keeps
    // its last value, and the lookup comes first, so an unknown final word is reported as unknown
    // rather than as missing a value.
    for (int i = 1; i < argc; i += 2) {
        auto setter = setters.find(argv[i]);
        if (setter == setters.end()) return Fail(std::string("unknown option ") + argv[i]);
        if (i + 1 >= argc) return Fail(std::string(argv[i]) + " needs a value");
        if (!setter->second(argv[i + 1])) {
            return Fail(std::string("bad value for ") + argv[i] + ": " + argv[i + 1]);
        }
    }
    // Only these two have no usable default; every other field keeps its initializer when its flag
    // is absent.
    if (options.cert.empty() || options.key.empty()) return Fail("--cert and --key are required");
    return options;
}

}  // namespace mockserver
