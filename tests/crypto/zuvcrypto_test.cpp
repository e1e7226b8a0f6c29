/*
 * Tests the AES-GCM helpers of zuvcrypto. Encrypt takes plain bytes, a raw key of 16, 24 or 32
 * bytes and a 24-digit hex nonce, and gives hex that carries a 16-byte tag; Decrypt reverses it,
 * and GetNonce makes fresh nonces. Each rejected input gives an empty string together with a
 * logged reason.
 */
#include "zuvcrypto/zuvcrypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/temp_root.h"

namespace {

// 24 hex digits make the 12-byte nonce; the 22- and 26-digit nonces in the failure cases are
// rejected.
const std::string kZeroNonce(24, '0');
// Used as 32 raw bytes, not as hex; its first 31 characters make the key of the wrong size.
const std::string kKey32 = "0123456789abcdef0123456789ABCDEF";

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Failures are logged (to standard output as well as the log file); tests read them there.
class ZuvcryptoTest : public ::testing::Test {
protected:
    testing_support::TempRoot root_;
};

struct KnownAnswer {
    size_t key_size;
    std::string plain;
    std::string cipher;  // from Python's cryptography AESGCM, all-zero key and nonce
};

TEST_F(ZuvcryptoTest, EncryptMatchesKnownAnswersForEveryKeySize) {
    const KnownAnswer cases[] = {
        {16, "", "58e2fccefa7e3061367f1d57a4e7455a"},
        {24, "", "cd33b28ac773f74ba00ed1f312572435"},
        {32, "", "530f8afbc74536b9a963b4f1c4cb738b"},
        {16, std::string(16, '\0'),
         "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf"},
        {32, std::string(16, '\0'),
         "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
    };
    for (const auto& c : cases) {
        // A key of c.key_size NUL bytes; the third check shows that Decrypt also reads upper-case
        // hex.
        std::string key(c.key_size, '\0');
        EXPECT_EQ(zuvcrypto::Encrypt(c.plain, key, kZeroNonce), c.cipher) << c.key_size;
        EXPECT_EQ(zuvcrypto::Decrypt(c.cipher, key, kZeroNonce), c.plain) << c.key_size;
        EXPECT_EQ(zuvcrypto::Decrypt(Upper(c.cipher), key, kZeroNonce), c.plain) << c.key_size;
    }
}

TEST_F(ZuvcryptoTest, RoundTripWithFreshNonce) {
    const std::string nonce = zuvcrypto::GetNonce();
    // The explicit length 17 keeps the NUL and the bytes after it; 17 plain bytes plus the 16-byte
    // tag give 66 hex digits.
    const std::string plain = std::string("echo \"hello\"\n\0\xe4\xbd\xa0", 17);
    std::string cipher = zuvcrypto::Encrypt(plain, kKey32, nonce);
    EXPECT_EQ(cipher.size(), 2 * (plain.size() + 16));
    // With the same key and nonce Encrypt gives the same cipher here, and reading the nonce
    // ignores the case of its hex digits.
    EXPECT_EQ(cipher, zuvcrypto::Encrypt(plain, kKey32, Upper(nonce)));
    EXPECT_EQ(zuvcrypto::Decrypt(cipher, kKey32, nonce), plain);
}

TEST_F(ZuvcryptoTest, GetNonceIsTwentyFourLowerHexDigitsAndFresh) {
    std::string nonce = zuvcrypto::GetNonce();
    ASSERT_EQ(nonce.size(), 24u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
    EXPECT_NE(nonce, zuvcrypto::GetNonce());
}

struct Failure {
    const char* name;
    bool encrypt;
    std::string input;  // plain text or cipher hex
    std::string key;
    std::string nonce;
    std::string logged;
};

TEST_F(ZuvcryptoTest, FailuresAreLoggedAndGiveEmpty) {
    const std::string cipher = zuvcrypto::Encrypt("secret", kKey32, kZeroNonce);
    std::string one_digit_changed = cipher;
    // Replaces one hex digit with a different one ('a' or 'b'), so one byte of the cipher changes
    // and the tag no longer matches.
    one_digit_changed[3] = one_digit_changed[3] == 'a' ? 'b' : 'a';
    const std::string key31 = kKey32.substr(0, 31);
    // Nonces of 11 and 13 bytes fail where 12 succeed. 30 digits are 15 bytes, fewer than a tag,
    // and are reported as an authentication failure, like a wrong key or nonce.
    const Failure cases[] = {
        {"encrypt, 31-byte key", true, "x", key31, kZeroNonce, "invalid key size 31"},
        {"decrypt, 31-byte key", false, cipher, key31, kZeroNonce, "invalid key size 31"},
        {"encrypt, nonce of 11 bytes", true, "x", kKey32, std::string(22, '0'), "nonce length"},
        {"decrypt, nonce of 13 bytes", false, cipher, kKey32, std::string(26, '0'), "nonce length"},
        {"encrypt, nonce not hex", true, "x", kKey32, std::string(23, '0') + "g", "invalid byte"},
        {"decrypt, cipher not hex", false, cipher + "zz", kKey32, kZeroNonce, "invalid byte"},
        {"decrypt, cipher of odd length", false, cipher + "0", kKey32, kZeroNonce, "odd length"},
        {"decrypt, one digit changed", false, one_digit_changed, kKey32, kZeroNonce,
         "authentication failed"},
        {"decrypt, shorter than a tag", false, cipher.substr(0, 30), kKey32, kZeroNonce,
         "authentication failed"},
        {"decrypt, wrong key", false, cipher, Upper(kKey32), kZeroNonce, "authentication failed"},
        {"decrypt, wrong nonce", false, cipher, kKey32, std::string(23, '0') + "1",
         "authentication failed"},
    };
    for (const auto& c : cases) {
        // Standard output is captured around each call so the logged reason can be searched for,
        // and the key text must not appear in it.
        testing::internal::CaptureStdout();
        std::string result = c.encrypt ? zuvcrypto::Encrypt(c.input, c.key, c.nonce)
                                       : zuvcrypto::Decrypt(c.input, c.key, c.nonce);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, "") << c.name;
        EXPECT_NE(output.find(c.logged), std::string::npos) << c.name << ": " << output;
        EXPECT_EQ(output.find(c.key), std::string::npos) << c.name << ": the key was logged";
    }
}

}  // namespace
