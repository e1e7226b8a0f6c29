// Test certificates made with the openssl command, and whole-file reads.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// A self-signed RSA certificate and key, "<dir>/<name>.pem" and "<dir>/<name>.key". `san` is the
// subjectAltName extension ("DNS:a,DNS:b"); empty makes a certificate without one. Returns
// whether openssl succeeded.
inline bool MakeCertificate(const std::filesystem::path& dir, const std::string& name,
                            const std::string& san) {
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + name +
                          (san.empty() ? "" : " -addext subjectAltName=" + san) + " -keyout " +
                          (dir / (name + ".key")).string() + " -out " +
                          (dir / (name + ".pem")).string() + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testing_support
