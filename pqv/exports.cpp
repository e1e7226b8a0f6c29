// The exports the agent's binding calls. Every argument and every result is one machine word;
// 0 means success. On failure errno tells why, as the last-error value does on Windows, and the
// result says which step failed:
//   1 not initialised, 2 bad argument, 3 no readable key store, 4 output buffer too small (the
//   out-length then holds the size needed), 5 cipher text not authentic, 6 cipher failure.
// State belongs to the loaded instance of the library and is guarded by one mutex.
#include <openssl/crypto.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>

#include "cipher.h"
#include "pqvlib/keystore.h"

#define PQV_EXPORT extern "C" __attribute__((visibility("default")))

namespace pqvlib {
namespace {

enum Code : uintptr_t {
    kOk = 0,
    kNotInitialized = 1,
    kBadArgument = 2,
    kKeyStoreUnreadable = 3,
    kBufferTooSmall = 4,
    kNotAuthentic = 5,
    kCipherFailure = 6,
};

constexpr int64_t kMaxPlainSize = INT_MAX - static_cast<int64_t>(kOverhead);

struct State {
    std::mutex mutex;
    bool initialized = false;
    Key key{};
    std::string key_store;
    std::string backup;
    ~State() { OPENSSL_cleanse(key.data(), key.size()); }
};

State& Instance() {
    static State state;
    return state;
}

uintptr_t Fail(Code code, int err) {
    errno = err;
    return code;
}

uintptr_t FailFor(CipherStatus status) {
    return status == CipherStatus::Unauthentic ? Fail(kNotAuthentic, EBADMSG)
                                               : Fail(kCipherFailure, EIO);
}

template <class T>
T* Pointer(uintptr_t word) {
    return reinterpret_cast<T*>(word);
}

// The main key store, else its backup.
uintptr_t LoadKey(State& state) {
    zuv::Result<Key> key = ReadKeyStore(state.key_store);
    if (!key.ok()) key = ReadKeyStore(state.backup);
    if (!key.ok()) {
        return Fail(kKeyStoreUnreadable, key.error().IsNotFound() ? ENOENT : EINVAL);
    }
    state.key = *key;
    OPENSSL_cleanse(key->data(), key->size());
    state.initialized = true;
    return kOk;
}

void Forget(State& state) {
    OPENSSL_cleanse(state.key.data(), state.key.size());
    state.initialized = false;
}

}  // namespace
}  // namespace pqvlib

using namespace pqvlib;

// Key-store path, backup path and two configuration paths. This library has no options, so the
// configuration paths are accepted and not read.
PQV_EXPORT uintptr_t Initialize(uintptr_t key_store, uintptr_t backup, uintptr_t, uintptr_t) {
    const char* key_store_path = Pointer<const char>(key_store);
    const char* backup_path = Pointer<const char>(backup);
    if (key_store_path == nullptr || backup_path == nullptr) return Fail(kBadArgument, EINVAL);
    State& state = Instance();
    std::lock_guard lock(state.mutex);
    Forget(state);
    state.key_store = key_store_path;
    state.backup = backup_path;
    return LoadKey(state);
}

// Reads the key store again, so a replaced key takes effect without reloading the library.
PQV_EXPORT uintptr_t Reset() {
    State& state = Instance();
    std::lock_guard lock(state.mutex);
    if (!state.initialized) return Fail(kNotInitialized, EPERM);
    Forget(state);
    return LoadKey(state);
}

PQV_EXPORT uintptr_t Finalize() {
    State& state = Instance();
    std::lock_guard lock(state.mutex);
    if (!state.initialized) return Fail(kNotInitialized, EPERM);
    Forget(state);
    return kOk;
}

PQV_EXPORT uintptr_t GetCipherDataLen(uintptr_t plain_size, uintptr_t cipher_size) {
    auto size = static_cast<int64_t>(plain_size);
    auto* out = Pointer<int64_t>(cipher_size);
    State& state = Instance();
    std::lock_guard lock(state.mutex);
    if (!state.initialized) return Fail(kNotInitialized, EPERM);
    if (out == nullptr || size < 0 || size > kMaxPlainSize) return Fail(kBadArgument, EINVAL);
    *out = size + static_cast<int64_t>(kOverhead);
    return kOk;
}

PQV_EXPORT uintptr_t KDV_EncryptData(uintptr_t plain, uintptr_t plain_size, uintptr_t out,
                                     uintptr_t out_size) {
    auto size = static_cast<int64_t>(plain_size);
    auto* capacity = Pointer<int64_t>(out_size);
    State& state = Instance();
    std::lock_guard lock(state.mutex);
    if (!state.initialized) return Fail(kNotInitialized, EPERM);
    if (plain == 0 || out == 0 || capacity == nullptr || size < 0 || size > kMaxPlainSize) {
        return Fail(kBadArgument, EINVAL);
    }
    int64_t needed = size + static_cast<int64_t>(kOverhead);
    if (*capacity < needed) {
        *capacity = needed;
        return Fail(kBufferTooSmall, ENOBUFS);
    }
    CipherStatus status = Seal(state.key, Pointer<const unsigned char>(plain),
                               static_cast<size_t>(size), Pointer<unsigned char>(out));
    if (status != CipherStatus::Ok) return FailFor(status);
    *capacity = needed;
    return kOk;
}

// Callers that hand back the whole buffer of an encryption pass one zero byte beyond the cipher
// text (the buffer is one byte longer than the cipher length). Both readings are tried, each one
// authenticated, so the spare byte is accepted without ever accepting a forged length.
PQV_EXPORT uintptr_t KDV_DecryptData(uintptr_t cipher, uintptr_t cipher_size, uintptr_t out,
                                     uintptr_t out_size) {
    auto size = static_cast<int64_t>(cipher_size);
    const auto* bytes = Pointer<const unsigned char>(cipher);
    auto* capacity = Pointer<int64_t>(out_size);
    State& state = Instance();
    std::lock_guard lock(state.mutex);
    if (!state.initialized) return Fail(kNotInitialized, EPERM);
    if (bytes == nullptr || out == 0 || capacity == nullptr || *capacity < 0 ||
        size < static_cast<int64_t>(kOverhead) ||
        size - static_cast<int64_t>(kOverhead) > kMaxPlainSize) {
        return Fail(kBadArgument, EINVAL);
    }
    bool spare_zero = size > static_cast<int64_t>(kOverhead) && bytes[size - 1] == 0;
    int64_t smallest_need = 0;
    CipherStatus status = CipherStatus::Unauthentic;
    for (int64_t candidate : {size, spare_zero ? size - 1 : int64_t{-1}}) {
        if (candidate < 0) continue;
        int64_t plain_size = candidate - static_cast<int64_t>(kOverhead);
        if (plain_size > *capacity) {
            smallest_need = plain_size;
            continue;
        }
        status =
            Open(state.key, bytes, static_cast<size_t>(candidate), Pointer<unsigned char>(out));
        if (status == CipherStatus::Ok) {
            *capacity = plain_size;
            return kOk;
        }
    }
    if (smallest_need > *capacity) {
        *capacity = smallest_need;
        return Fail(kBufferTooSmall, ENOBUFS);
    }
    return FailFor(status);
}
