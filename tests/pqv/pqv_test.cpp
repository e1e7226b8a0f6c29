// The binding against the stand-in library in a provisioned host root.
#include "pqv/pqv.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/zuvlog.h"
#include "pqv/base64.h"
#include "pqv_fixture.h"
#include "support/trace_log.h"

namespace {

using pqv_testing::PqvFixture;
namespace fs = std::filesystem;

// Decryption returns this when the key does not match or the cipher text was altered: library code
// 5 with the errno text "Bad message".
constexpr const char* kNotAuthentic = "prc.Call result != 0, ret=[5], err=[Bad message]";

// A decoding failure becomes "?", which then fails the size and content checks instead of stopping
// the test.
std::string Bytes(const std::string& base64) { return pqv::base64::Decode(base64).value_or("?"); }

using testing_support::TraceContains;

using PqvTest = PqvFixture;

// The texts cover every byte value except zero, which Encode refuses, a single byte, and a text
// that fills the decode buffer exactly.
TEST_F(PqvTest, EncodeThenDecodeGivesThePlainTextBack) {
    std::string binary;
    for (int c = 1; c < 256; ++c) binary += static_cast<char>(c);
    for (const std::string& plain :
         {std::string("0123456789abcdef0123456789abcdef-desktop-key"), std::string("k"), binary,
          std::string(pqv::kDecodeBufferSize, 'x')}) {
        std::string cipher = Encrypt(plain);
        // The whole buffer: nonce, encrypted bytes, tag and the spare zero byte.
        std::string bytes = Bytes(cipher);
        // The buffer adds 29 bytes to the plain text: the spare zero plus 28 bytes of nonce and
        // tag, which is why the 27-byte case below is too short. The one-byte "k" therefore gives
        // 30 bytes.
        ASSERT_EQ(bytes.size(), plain.size() + 29);
        EXPECT_EQ(bytes.back(), '\0');

        auto decoded = Decrypt(cipher);
        ASSERT_TRUE(decoded.ok()) << decoded.error().Text();
        EXPECT_EQ(*decoded, plain);
    }
}

// Encryption is not deterministic: the same text gives two different cipher texts.
TEST_F(PqvTest, EncodingTheSameTextTwiceGivesDifferentCipherTexts) {
    EXPECT_NE(Encrypt("same key text"), Encrypt("same key text"));
}

// GetPQVClient checks both key store files before it loads the library, and it names the missing
// file by its Windows path. NewKeyStore restores both files on each pass, so only one file is
// absent at a time.
TEST_F(PqvTest, MissingKeyStoreFilesAreReportedBeforeLoading) {
    const std::string dir = "C:/Program Files/Velnor/LXNServer/keystore/";
    struct Case {
        fs::path removed;
        std::string error;
    } cases[] = {
        {KeyStore(), "checkKsFiles: ks file not exist, err=[stat " + dir +
                         "Rm7qTz2W.txt: No such file or directory]"},
        {Backup(), "checkKsFiles: ksbackup file not exist, err=[stat " + dir +
                       "Rm7qTz2Wbackup.txt: No such file or directory]"},
    };
    for (const Case& c : cases) {
        NewKeyStore();
        fs::remove(c.removed);
        auto client = pqv::GetPQVClient();
        ASSERT_FALSE(client.ok());
        EXPECT_EQ(client.error().Text(), c.error);
    }
}

// Without the link, the loader's not-found error is wrapped with "pqv.Initialize: " and is also
// written to the trace log.
TEST_F(PqvTest, MissingLibraryIsALoadErrorAndLogged) {
    fs::remove(ServerDir() / "libPQV.so");
    auto client = pqv::GetPQVClient();
    ASSERT_FALSE(client.ok());
    EXPECT_TRUE(client.error().IsNotFound());
    EXPECT_EQ(client.error().Text(),
              "pqv.Initialize: load PQV.dll: libPQV.so not found in the library search "
              "directories");
    EXPECT_TRUE(TraceContains("[loadDll load PQV.dll: libPQV.so not found"));
}

// Each altered text is encoded to valid base64 again, so any refusal comes from the library and
// not from decoding.
TEST_F(PqvTest, AlteredCipherTextIsNotDecrypted) {
    std::string bytes = Bytes(Encrypt("0123456789abcdef0123456789abcdef"));
    struct Case {
        const char* name;
        std::string cipher;
    } cases[] = {
        {"byte flipped",
         [&] {
             std::string b = bytes;
             // Flipping the lowest bit of a single byte is enough to make decryption fail.
             b[20] = static_cast<char>(b[20] ^ 1);
             return b;
         }()},
        {"last cipher byte dropped", bytes.substr(0, bytes.size() - 2) + '\0'},
        {"second spare zero", bytes + '\0'},
        {"spare byte not zero", bytes.substr(0, bytes.size() - 1) + '\x01'},
        {"too short for nonce and tag", bytes.substr(0, 27)},
    };
    for (const Case& c : cases) {
        auto decoded = Decrypt(pqv::base64::Encode(c.cipher));
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error().Text().rfind("prc.Call result != 0, ret=[", 0), 0u)
            << c.name << ": " << decoded.error().Text();
    }
    // Only the flipped byte is pinned to the exact authentication failure. The other cases are
    // checked only for the library-error prefix.
    EXPECT_EQ(Decrypt(pqv::base64::Encode(cases[0].cipher)).error().Text(), kNotAuthentic);
}

// Empty input, including input that is empty once line breaks are skipped, and invalid base64 are
// refused before the library is called. The base64 error passes through without a prefix.
TEST_F(PqvTest, InputThatIsNoCipherTextIsRefusedBeforeTheLibrary) {
    struct Case {
        std::string base64;
        std::string error;
    } cases[] = {
        {"", "pqv.Decode: empty cipher text"},
        {"\r\n", "pqv.Decode: empty cipher text"},
        {"QUJD*A==", "illegal base64 data at input byte 4"},
    };
    for (const Case& c : cases) {
        auto decoded = Decrypt(c.base64);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().Text(), c.error);
    }
}

// NewKeyStore replaces both the key store and its backup, so the earlier cipher text meets a
// different key.
TEST_F(PqvTest, AnotherKeyCannotDecrypt) {
    std::string cipher = Encrypt("0123456789abcdef0123456789abcdef");
    NewKeyStore();
    auto decoded = Decrypt(cipher);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().Text(), kNotAuthentic);
}

// A damaged key store that is still present falls back to the backup. Once both files are damaged,
// Initialize fails with code 3.
TEST_F(PqvTest, BackupServesWhenTheKeyStoreIsDamaged) {
    std::string cipher = Encrypt("0123456789abcdef0123456789abcdef");
    std::ofstream(KeyStore(), std::ios::trunc) << "not a key\n";
    auto decoded = Decrypt(cipher);
    ASSERT_TRUE(decoded.ok()) << decoded.error().Text();
    EXPECT_EQ(*decoded, "0123456789abcdef0123456789abcdef");

    std::ofstream(Backup(), std::ios::trunc) << "not a key either\n";
    auto client = pqv::GetPQVClient();
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().Text(),
              "pqv.Initialize: prc.Call result != 0, ret=[3], err=[Invalid argument]");
}

// Encryption accepts a text one byte longer than kDecodeBufferSize, but decryption then fails with
// code 4. A text of exactly that size decodes in the first test.
TEST_F(PqvTest, PlainTextLongerThanTheDecodeBufferIsRefused) {
    std::string cipher = Encrypt(std::string(pqv::kDecodeBufferSize + 1, 'x'));
    auto decoded = Decrypt(cipher);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().Text(),
              "prc.Call result != 0, ret=[4], err=[No buffer space available]");
}

// The client keeps the key it read when it was initialised, so a new key store has no effect until
// Reset reads it again. After Finalize, Encode fails with code 1 behind the "c.GetCipherDataLen: "
// prefix, and Reset fails with code 1 without a prefix.
TEST_F(PqvTest, ResetReadsTheKeyStoreAgainAndFinalizeForgetsTheKey) {
    auto client = Client();
    ASSERT_NE(client, nullptr);
    auto old_cipher = client->Encode("text under the old key");
    ASSERT_TRUE(old_cipher.ok());

    NewKeyStore();
    EXPECT_TRUE(client->Decode(*old_cipher).ok());  // the key in use until reset
    ASSERT_TRUE(client->Reset().ok());
    EXPECT_EQ(client->Decode(*old_cipher).error().Text(), kNotAuthentic);

    ASSERT_TRUE(client->Finalize().ok());
    const std::string not_initialised =
        "prc.Call result != 0, ret=[1], err=[Operation not permitted]";
    EXPECT_EQ(client->Encode("x").error().Text(), "c.GetCipherDataLen: " + not_initialised);
    EXPECT_EQ(client->Reset().Text(), not_initialised);
    client->Close();
}

// A zero byte inside the text makes encryption fail with code 2.
TEST_F(PqvTest, TextWithANulByteIsNotPassed) {
    auto client = Client();
    ASSERT_NE(client, nullptr);
    auto cipher = client->Encode(std::string("a\0b", 3));
    ASSERT_FALSE(cipher.ok());
    EXPECT_EQ(cipher.error().Text(), "prc.Call result != 0, ret=[2], err=[Invalid argument]");
    client->Close();
}

// A second Close does not return its failure; it prints it to standard output. The library has
// been released by then, so Decode fails while looking up its export.
TEST_F(PqvTest, ClosingTwiceReportsTheSecondRelease) {
    auto client = Client();
    ASSERT_NE(client, nullptr);
    client->Close();
    testing::internal::CaptureStdout();
    client->Close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "close handle fail, c.dll.Release: release PQV.dll: not loaded\n");
    EXPECT_EQ(client->Decode("AAAA").error().Text(), "find KDV_DecryptData in PQV.dll: not loaded");
}

}  // namespace
