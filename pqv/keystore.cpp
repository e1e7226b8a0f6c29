/*
 * Writes and reads key-store files. CreateKeyStore draws random bytes, renders them as lowercase
 * hex with a trailing newline into a KeyText and publishes them through a temporary file that is
 * synced and renamed over the target. ReadKeyStore reads at most kReadLimit bytes into a KeyText,
 * accepts 64 hex digits followed by nothing, "\n" or "\r\n", and decodes them pair by pair. The
 * KeyText destructor wipes the text and closes the descriptor on each return path of both
 * functions.
 */
#include "pqvlib/keystore.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace pqvlib {
namespace {

// Two hex digits per key byte, 64 for the 32-byte key.
constexpr size_t kHexSize = 2 * kKeySize;
// The digits, an optional "\r\n" or "\n", and one byte more to tell an over-long file.
constexpr size_t kReadLimit = kHexSize + 3;

// Only ENOENT is marked NotFound; every other errno becomes Other.
zuv::Error SysError(const std::string& what, int err) {
    return zuv::Error(what + ": " + std::strerror(err),
                      err == ENOENT ? zuv::ErrorKind::NotFound : zuv::ErrorKind::Other);
}

// Returns -1 for any non-hex character, which the caller treats as a malformed file.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Closes the descriptor and wipes the text on every way out: both hold key material.
struct KeyText {
    char bytes[kReadLimit] = {};
    size_t size = 0;
    int fd = -1;
    ~KeyText() {
        OPENSSL_cleanse(bytes, sizeof bytes);
        if (fd >= 0) ::close(fd);
    }
};

// Loops because write may store fewer bytes than asked; an interrupted call is retried and any
// other error ends the loop.
zuv::Error WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SysError("write", errno);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

zuv::Error CreateKeyStore(const std::filesystem::path& path) {
    std::error_code ec;
    // create_directories reports no error when the directories already exist.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return zuv::Error("create " + path.parent_path().string() + ": " + ec.message());

    Key key;
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        return zuv::Error("key store: random generator failed");
    }
    KeyText text;
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned char byte : key) {
        // High nibble first, so a byte 0x3c becomes "3c"; 64 digits plus the newline use 65 of the
        // 67 bytes.
        text.bytes[text.size++] = kDigits[byte >> 4];
        text.bytes[text.size++] = kDigits[byte & 0x0f];
    }
    text.bytes[text.size++] = '\n';
    OPENSSL_cleanse(key.data(), key.size());

    std::string temp = path.string() + ".XXXXXX";
    // mkstemp fills in the XXXXXX and creates the file exclusively beside the target, so the
    // rename below stays within one directory.
    text.fd = ::mkstemp(temp.data());
    if (text.fd < 0) return SysError("create " + temp, errno);
    zuv::Error error = WriteAll(text.fd, text.bytes, text.size);
    if (!error && ::fchmod(text.fd, 0600) != 0) error = SysError("chmod " + temp, errno);
    if (!error && ::fsync(text.fd) != 0) error = SysError("sync " + temp, errno);
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = SysError("rename " + temp, errno);
    }
    // On any failure the temporary file is removed; the target is untouched because rename is the
    // last step.
    if (error) ::unlink(temp.c_str());
    return error;
}

zuv::Result<Key> ReadKeyStore(const std::filesystem::path& path) {
    KeyText text;
    text.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (text.fd < 0) return SysError("open " + path.string(), errno);
    // Reads until kReadLimit bytes or end of file, continuing after short reads and retrying after
    // EINTR.
    while (text.size < kReadLimit) {
        ssize_t n = ::read(text.fd, text.bytes + text.size, kReadLimit - text.size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SysError("read " + path.string(), errno);
        if (n == 0) break;
        text.size += static_cast<size_t>(n);
    }
    // rest is whatever follows the digits. E.g. 65 bytes ending in "\n" pass, while 67 bytes
    // (digits, "\r\n" and one more) fail, which is why one byte beyond the longest valid file is
    // read.
    std::string_view rest(text.bytes + kHexSize, text.size < kHexSize ? 0 : text.size - kHexSize);
    bool well_formed = text.size >= kHexSize && (rest.empty() || rest == "\n" || rest == "\r\n");

    Key key{};
    // Stops at the first non-hex character; bytes decoded so far are wiped below.
    for (size_t i = 0; well_formed && i < kKeySize; ++i) {
        int high = HexDigit(text.bytes[2 * i]);
        int low = HexDigit(text.bytes[2 * i + 1]);
        well_formed = high >= 0 && low >= 0;
        // A pair 'A','f' gives 10 << 4 | 15 = 0xaf.
        if (well_formed) key[i] = static_cast<unsigned char>(high << 4 | low);
    }
    if (!well_formed) {
        OPENSSL_cleanse(key.data(), key.size());
        return zuv::Error(path.string() + ": not a key store (64 hexadecimal digits expected)");
    }
    return key;
}

}  // namespace pqvlib
