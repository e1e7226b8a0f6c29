/*
 * Streams a file through OpenSSL's SHA-256 in 2 KiB reads and hex-encodes the digest. An
 * interrupted read is retried, and the end of the file or any other read failure stops the reading
 * and prints the reason.
 */
#include "zuvhttp/hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/paths.h"
#include "host/unique_fd.h"
#include "zuvcrypto/hex.h"

namespace zuvutils {

std::string Hash::Get(const std::string& path) {
    host::UniqueFd file(::open(host::MapPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return "";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    unsigned char buffer[2048];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // Interrupted reads are retried without printing anything.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The end of the file is reported like any other end of reading.
            std::printf("%s\n", got == 0 ? "EOF" : std::strerror(errno));
            break;
        }
        EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For SHA-256, length becomes 32, which encodes to 64 hex digits.
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return zuvcrypto::HexEncode(std::string_view(reinterpret_cast<char*>(digest), length));
}

}  // namespace zuvutils
