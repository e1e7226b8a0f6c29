/*
 * Implements the AES-256-GCM seal and open declared in the header. Each call builds its own
 * OpenSSL context through NewContext, so calls share no state and need no order. Seal draws the
 * nonce straight into the front of the output, encrypts behind it and appends the tag. Open takes
 * the nonce from the front of its input, decrypts the middle and lets the final step check the
 * trailing tag.
 */
#include "cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace pqvlib {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A context keyed for one direction with the given 12-byte nonce, or a null one if allocation or
// initialisation fails, which every caller tests before use.
CipherCtx NewContext(const Key& key, const unsigned char* nonce, bool encrypt) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (ctx == nullptr || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(),
                                            nonce, encrypt ? 1 : 0) != 1) {
        return CipherCtx(nullptr, &EVP_CIPHER_CTX_free);
    }
    return ctx;
}

// EVP counts in int: longer messages are refused rather than split (a key text is short).
bool FitsInt(size_t size) { return size <= static_cast<size_t>(INT_MAX); }

}  // namespace

CipherStatus Seal(const Key& key, const unsigned char* plain, size_t plain_size,
                  unsigned char* out) {
    if (!FitsInt(plain_size)) return CipherStatus::Failed;
    unsigned char* nonce = out;
    // The nonce is generated in place, so the first kNonceSize bytes of out are the nonce that
    // Open later reads.
    if (RAND_bytes(nonce, kNonceSize) != 1) return CipherStatus::Failed;
    CipherCtx ctx = NewContext(key, nonce, true);
    int produced = 0;
    int final_size = 0;
    unsigned char* body = out + kNonceSize;
    // Each step runs only if the one before succeeded. GCM has no padding, so Final adds no bytes
    // and the tag lands at body + plain_size; e.g. 5 plain bytes fill out[12..16] and put the tag
    // at out[17..32], 33 bytes in all.
    bool ok =
        ctx != nullptr &&
        EVP_EncryptUpdate(ctx.get(), body, &produced, plain, static_cast<int>(plain_size)) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), body + produced, &final_size) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain_size) == 1;
    return ok ? CipherStatus::Ok : CipherStatus::Failed;
}

CipherStatus Open(const Key& key, const unsigned char* cipher, size_t cipher_size,
                  unsigned char* out) {
    // Too short to hold nonce and tag is refused; exactly 28 bytes is accepted and opens to an
    // empty plain text.
    if (cipher_size < kOverhead || !FitsInt(cipher_size)) return CipherStatus::Failed;
    size_t plain_size = cipher_size - kOverhead;
    // The nonce is taken from the first kNonceSize bytes of the input.
    CipherCtx ctx = NewContext(key, cipher, false);
    if (ctx == nullptr) return CipherStatus::Failed;
    // OpenSSL takes the expected tag through a non-const pointer but only reads it.
    auto* tag = const_cast<unsigned char*>(cipher + kNonceSize + plain_size);
    int produced = 0;
    int final_size = 0;
    bool ok = EVP_DecryptUpdate(ctx.get(), out, &produced, cipher + kNonceSize,
                                static_cast<int>(plain_size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1;
    // GCM compares the tag set above only in this Final call, so decrypted bytes are reported Ok
    // only after they pass it.
    if (ok && EVP_DecryptFinal_ex(ctx.get(), out + produced, &final_size) == 1) {
        return CipherStatus::Ok;
    }
    // Bytes decrypted before a failed check are wiped. A mismatch after a successful setup is
    // Unauthentic; a failing setup call is Failed.
    OPENSSL_cleanse(out, plain_size);
    return ok ? CipherStatus::Unauthentic : CipherStatus::Failed;
}

}  // namespace pqvlib
