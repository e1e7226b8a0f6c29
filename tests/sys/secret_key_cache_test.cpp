/*
 * Tests SecretKeyCache with an injected decryptor and clock. The decryptor counts its calls, can
 * be told to fail, and prefixes "plain:" so the result shows which text was decrypted. The clock
 * returns now_, so a test moves time by adding to now_ instead of waiting. The expected behaviour
 * is one decryption per encrypted text per day, an immediate decryption for changed text, and an
 * empty result plus a retry after any failure.
 */
#include "sys/secret_key_cache.h"

#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace {

using namespace std::chrono_literals;

class SecretKeyCacheTest : public ::testing::Test {
protected:
    sys::SecretKeyCache MakeCache() {
        return sys::SecretKeyCache(
            [this](const std::string& encrypted) -> zuv::Result<std::string> {
                ++decryptions_;
                if (fail_) return zuv::Error("decryption failed");
                return "plain:" + encrypted;
            },
            [this] { return now_; });
    }

    testing_support::TempRoot root_;  // failures are logged under it
    int decryptions_ = 0;
    bool fail_ = false;
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

TEST_F(SecretKeyCacheTest, DecryptsOncePerEncryptedTextAndDay) {
    sys::SecretKeyCache cache = MakeCache();
    EXPECT_EQ(cache.Decode("a"), "plain:a");
    // 23 hours is still inside the day, so the count stays at 1.
    now_ += 23h;
    EXPECT_EQ(cache.Decode("a"), "plain:a");
    EXPECT_EQ(decryptions_, 1);

    EXPECT_EQ(cache.Decode("b"), "plain:b");  // a changed key is decrypted at once
    EXPECT_EQ(decryptions_, 2);

    // "b" was decrypted at 23h; at 47h it is 24 hours old and is decrypted again, making 3.
    now_ += 24h;
    EXPECT_EQ(cache.Decode("b"), "plain:b");
    EXPECT_EQ(decryptions_, 3);
}

TEST_F(SecretKeyCacheTest, AFailureEmptiesTheCacheAndTheNextCallRetries) {
    sys::SecretKeyCache cache = MakeCache();
    EXPECT_EQ(cache.Decode("a"), "plain:a");
    fail_ = true;
    EXPECT_EQ(cache.Decode("b"), "");
    EXPECT_EQ(cache.Decode("a"), "");  // the old text is not served after a failure
    fail_ = false;
    EXPECT_EQ(cache.Decode("a"), "plain:a");
    // Calls traced: "a" succeeds (1), "b" fails (2), "a" fails (3) because the failure emptied the
    // cache, and "a" succeeds (4).
    EXPECT_EQ(decryptions_, 4);
}

}  // namespace
