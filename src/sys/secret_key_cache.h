// The decrypted secret key, cached for up to a day: decryption loads and unloads the crypto
// library, so it runs once per encrypted text and day, and at most one runs at a time.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "base/result.h"

namespace sys {

class SecretKeyCache {
public:
    using Decryptor = std::function<zuv::Result<std::string>(const std::string& encrypted)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    SecretKeyCache(Decryptor decrypt, Clock clock);

    // The plain text of `encrypted`: cached while the encrypted text is the same and younger
    // than 24 hours. While another thread decrypts, callers get the cached text of the moment
    // (possibly empty) without waiting. A failure empties the cache, so the next call retries.
    std::string Decode(const std::string& encrypted);

    // The process-wide cache, decrypting through the crypto library.
    static SecretKeyCache& Shared();

private:
    Decryptor decrypt_;
    Clock clock_;
    std::mutex mutex_;
    std::string sk_;          // the encrypted text last decrypted successfully
    std::string decoded_sk_;  // its plain text
    bool decoding_ = false;
    std::chrono::system_clock::time_point cache_date_;
};

}  // namespace sys
