/*
 * Implements AES-GCM over OpenSSL's EVP interface, with hex text at both ends. Encrypt and Decrypt
 * check the key length and the nonce, and Seal or Open then builds a fresh cipher context for the
 * message. Update streams the text through that context in int-sized pieces. Sealing appends the
 * 16-byte tag after the cipher text, and opening sets that tag before finishing so OpenSSL can
 * check it. OrLogged logs every failure and turns it into an empty string. GetNonce supplies fresh
 * 12-byte nonces as hex.
 */
#include "zuvcrypto/zuvcrypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "core/zuvlog.h"
#include "zuvcrypto/hex.h"

namespace zuvcrypto {

namespace {

// The standard 96-bit GCM nonce; DecodeNonce rejects any other length, so the nonce always matches
// the context's default IV length.
constexpr size_t kNonceSize = 12;
// The full 128-bit GCM tag, written after the cipher text and split off again before opening.
constexpr size_t kTagSize = 16;
// EVP updates take an int length; longer texts go through in pieces of this size.
constexpr size_t kPieceSize = size_t{1} << 30;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Takes the earliest error from OpenSSL's per-thread error queue; with none queued, the text
// describes error code 0.
std::string OpenSslError(std::string_view what) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return std::string(what) + ": " + text;
}

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// For example, a 32-byte key selects AES-256-GCM, while a 20-byte key gives "crypto/aes: invalid
// key size 20".
zuv::Result<const EVP_CIPHER*> CipherFor(std::string_view key) {
    switch (key.size()) {
        case 16:
            return EVP_aes_128_gcm();
        case 24:
            return EVP_aes_192_gcm();
        case 32:
            return EVP_aes_256_gcm();
        default:
            return zuv::Error("crypto/aes: invalid key size " + std::to_string(key.size()));
    }
}

zuv::Result<std::string> DecodeNonce(std::string_view nonce_hex) {
    auto nonce = HexDecode(nonce_hex);
    if (!nonce.ok()) return nonce.error();
    if (nonce->size() != kNonceSize) {
        return zuv::Error("cipher: incorrect nonce length given to GCM: " +
                          std::to_string(nonce->size()));
    }
    return nonce;
}

// The context set up for one message in either direction.
zuv::Result<CipherContext> Start(const EVP_CIPHER* cipher, std::string_view key,
                                 std::string_view nonce, bool encrypt) {
    // The unique_ptr frees the context on every return path, including failures after
    // initialisation.
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) return zuv::Error(OpenSslError("EVP_CIPHER_CTX_new"));
    // The key, the nonce (as the IV) and the direction are all set in this one call: 1 seals, 0
    // opens.
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, Bytes(key), Bytes(nonce),
                          encrypt ? 1 : 0) != 1) {
        return zuv::Error(OpenSslError("EVP_CipherInit_ex"));
    }
    return context;
}

// Runs the bytes through the context, writing the same number of bytes to out.
zuv::Error Update(EVP_CIPHER_CTX* context, std::string_view in, unsigned char* out) {
    for (size_t done = 0; done < in.size();) {
        // A 2.5 GiB text goes through in pieces of 1 GiB, 1 GiB and 0.5 GiB, each written at out +
        // done, because GCM output is exactly as long as its input.
        size_t piece = std::min(in.size() - done, kPieceSize);
        int written = 0;
        if (EVP_CipherUpdate(context, out + done, &written, Bytes(in.substr(done)),
                             static_cast<int>(piece)) != 1) {
            return zuv::Error(OpenSslError("EVP_CipherUpdate"));
        }
        done += piece;
    }
    return {};
}

zuv::Result<std::string> Seal(const EVP_CIPHER* cipher, std::string_view key,
                              std::string_view nonce, std::string_view plain) {
    auto context = Start(cipher, key, nonce, true);
    if (!context.ok()) return context.error();
    // In GCM the cipher text is as long as the plain text, so the buffer only needs extra room for
    // the tag at its end.
    std::string sealed(plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (auto error = Update(context->get(), plain, out)) return error;
    int written = 0;
    // Final writes no bytes in GCM; it completes the tag, which is then copied into the buffer's
    // last 16 bytes.
    if (EVP_CipherFinal_ex(context->get(), out + plain.size(), &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plain.size()) !=
            1) {
        return zuv::Error(OpenSslError("GCM seal"));
    }
    return sealed;
}

zuv::Result<std::string> Open(const EVP_CIPHER* cipher, std::string_view key,
                              std::string_view nonce, std::string_view sealed) {
    const zuv::Error failed("cipher: message authentication failed");
    // A text shorter than a tag gets the same error as a failed check, without reaching OpenSSL.
    if (sealed.size() < kTagSize) return failed;
    std::string_view body = sealed.substr(0, sealed.size() - kTagSize);
    // For example, a 21-byte sealed text splits into a 5-byte body and a 16-byte tag.
    std::string tag(sealed.substr(body.size()));
    auto context = Start(cipher, key, nonce, false);
    if (!context.ok()) return context.error();
    std::string plain(body.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    if (auto error = Update(context->get(), body, out)) return error;
    int written = 0;
    // The expected tag must be set before Final, because Final is where it is compared. A mismatch
    // caused by a wrong key, a wrong nonce or an altered text returns only the generic
    // authentication error, and the partly decrypted text is dropped.
    if (EVP_CIPHER_CTX_ctrl(context->get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_CipherFinal_ex(context->get(), out + body.size(), &written) != 1) {
        return failed;
    }
    return plain;
}

std::string OrLogged(std::string_view operation, zuv::Result<std::string> result) {
    if (result.ok()) return std::move(*result);
    zuvlog::PrintlnError(operation, result.error());
    return "";
}

}  // namespace

std::string GetNonce() {
    unsigned char nonce[kNonceSize] = {};
    if (RAND_bytes(nonce, sizeof nonce) != 1) {
        std::printf("%s\n", OpenSslError("RAND_bytes").c_str());
        std::fflush(stdout);
    }
    return HexEncode(std::string_view(reinterpret_cast<const char*>(nonce), sizeof nonce));
}

std::string Encrypt(std::string_view plain, std::string_view key, std::string_view nonce_hex) {
    // The lambda lets each step return its error early, while OrLogged handles all of them in one
    // place.
    auto sealed = [&]() -> zuv::Result<std::string> {
        auto cipher = CipherFor(key);
        if (!cipher.ok()) return cipher.error();
        auto nonce = DecodeNonce(nonce_hex);
        if (!nonce.ok()) return nonce.error();
        auto bytes = Seal(*cipher, key, *nonce, plain);
        if (!bytes.ok()) return bytes.error();
        return HexEncode(*bytes);
    }();
    // The logged line starts with "Encrypt:" and then the error; the caller receives only an empty
    // string.
    return OrLogged("Encrypt:", std::move(sealed));
}

std::string Decrypt(std::string_view cipher_hex, std::string_view key, std::string_view nonce_hex) {
    auto opened = [&]() -> zuv::Result<std::string> {
        // Checks run in the order hex, nonce, key, so when several inputs are bad the logged error
        // names the first of these; Encrypt checks the key before the nonce.
        auto sealed = HexDecode(cipher_hex);
        if (!sealed.ok()) return sealed.error();
        auto nonce = DecodeNonce(nonce_hex);
        if (!nonce.ok()) return nonce.error();
        auto cipher = CipherFor(key);
        if (!cipher.ok()) return cipher.error();
        return Open(*cipher, key, *nonce, *sealed);
    }();
    return OrLogged("Decrypt:", std::move(opened));
}

}  // namespace zuvcrypto
