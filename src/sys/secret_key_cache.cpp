/*
 * Keeps the last key that was decrypted successfully behind a mutex, and on each Decode decides
 * whether to reuse it or to decrypt again. The shared instance decrypts by getting a pqv client,
 * decoding with it and closing it, and reads time from the system clock. Other instances can be
 * built with any decryptor and clock.
 */
#include "sys/secret_key_cache.h"

#include "core/zuvlog.h"
#include "pqv/pqv.h"

namespace sys {

namespace {

constexpr std::chrono::hours kCacheLifetime{24};

zuv::Result<std::string> DecryptWithLibrary(const std::string& encrypted) {
    auto client = pqv::GetPQVClient();
    if (!client.ok()) return client.error();
    zuv::Result<std::string> plain = (*client)->Decode(encrypted);
    (*client)->Close();
    return plain;
}

}  // namespace

SecretKeyCache::SecretKeyCache(Decryptor decrypt, Clock clock)
    : decrypt_(std::move(decrypt)), clock_(std::move(clock)), cache_date_(clock_()) {}

SecretKeyCache& SecretKeyCache::Shared() {
    // A function-local static is built once, on first use, even when several threads call at the
    // same moment.
    static SecretKeyCache cache(DecryptWithLibrary,
                                [] { return std::chrono::system_clock::now(); });
    return cache;
}

std::string SecretKeyCache::Decode(const std::string& encrypted) {
    {
        std::lock_guard lock(mutex_);
        // A cached value counts only for the same encrypted text and while it is younger than the
        // lifetime: a key decrypted at 09:00 is reused until just before 09:00 the next day.
        bool valid =
            !decoded_sk_.empty() && encrypted == sk_ && clock_() - cache_date_ < kCacheLifetime;
        if (valid || decoding_) {
            zuvlog::PrintlnDebug("cached data");
            return decoded_sk_;
        }
        // Setting the flag under the lock means only one thread runs the decryptor. Until it
        // finishes, other callers leave at once with whatever value is cached.
        decoding_ = true;
    }
    // The lock is not held while the library works.
    zuv::Result<std::string> plain = decrypt_(encrypted);
    std::lock_guard lock(mutex_);
    decoding_ = false;
    if (!plain.ok()) {
        zuvlog::PrintlnError(plain.error());
        decoded_sk_.clear();
        return "";
    }
    sk_ = encrypted;
    cache_date_ = clock_();
    decoded_sk_ = *plain;
    zuvlog::PrintlnDebug("refresh cached data");
    return decoded_sk_;
}

}  // namespace sys
