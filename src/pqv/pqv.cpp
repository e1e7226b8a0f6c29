/*
 * Wraps a dynamically loaded library whose exported functions take integer-sized words, so
 * pointers and lengths are passed through Word. Initialize must run first: it loads the library
 * into dll, and every other method looks up its function through Find, which fails while dll is
 * empty. GetPQVClient builds a ready client: it checks that both key-store files exist, puts the
 * server directory first in the search path, then initializes. Buffers that may hold secrets live
 * in SecretBytes, so they are wiped when released. Close releases the library and empties dll, so
 * later calls fail in Find.
 */
#include "pqv/pqv.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/zuvlog.h"
#include "host/paths.h"
#include "pqv/base64.h"

namespace pqv {
namespace {

// Bytes that may hold a secret (a key text, a plain-text buffer): wiped when they go.
class SecretBytes {
public:
    explicit SecretBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    // OPENSSL_cleanse wipes the bytes in a way the compiler may not optimise away as a dead store,
    // unlike a plain memset before destruction.
    ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

template <class T>
uintptr_t Word(T* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// A text argument: a pointer to a NUL-terminated copy. A text that holds a NUL byte cannot be
// passed that way; the failure is printed and a null pointer passed instead, which the library
// refuses.
class TextArgument {
public:
    // The copy is what word() points into, so the object must outlive the call it serves. An empty
    // text is valid and passes a pointer to an empty string, not null.
    explicit TextArgument(std::string_view text)
        : valid_(text.find('\0') == std::string_view::npos), copy_(std::string(text)) {
        if (!valid_) std::printf("text argument holds a NUL byte: invalid argument\n");
    }
    uintptr_t word() { return valid_ ? Word(copy_.bytes().c_str()) : 0; }

private:
    bool valid_;
    SecretBytes copy_;
};

zuv::Error CallError(const host::dynlib::CallResult& result) {
    return zuv::Error("prc.Call result != 0, ret=[" + std::to_string(result.value) + "], err=[" +
                      result.last_error + "]");
}

// Takes Find's result directly, so a missing function or unloaded library passes through as the
// error. Only a zero return counts as success.
zuv::Error Call(const zuv::Result<host::dynlib::Proc>& proc) {
    if (!proc.ok()) return proc.error();
    host::dynlib::CallResult result = proc->Call();
    return result.value != 0 ? CallError(result) : zuv::Error();
}

// Whether a key-store file exists, as a stat error naming its Windows path.
zuv::Error Stat(const std::string& windows_path) {
    struct stat info {};
    if (::stat(host::MapPath(windows_path).c_str(), &info) == 0) return {};
    int err = errno;
    // The error kind follows errno, so a missing file stays NotFound through checkKsFiles and its
    // wrapping.
    return zuv::Error("stat " + windows_path + ": " + std::strerror(err),
                      err == ENOENT ? zuv::ErrorKind::NotFound : zuv::ErrorKind::Other);
}

std::string KeyStorePath(std::string_view dir, std::string_view file) {
    return std::string(dir) + "/" + std::string(file);
}

zuv::Error checkKsFiles(std::string_view dir) {
    if (zuv::Error err = Stat(KeyStorePath(dir, kKeyStoreFile))) {
        // The kind is carried over so a caller can still tell a missing file from another stat
        // failure.
        return zuv::Error("ks file not exist, err=[" + err.Text() + "]", err.kind());
    }
    if (zuv::Error err = Stat(KeyStorePath(dir, kKeyStoreBackupFile))) {
        return zuv::Error("ksbackup file not exist, err=[" + err.Text() + "]", err.kind());
    }
    return {};
}

}  // namespace

zuv::Result<host::dynlib::Proc> PQV::Find(std::string_view name) const {
    if (!dll) return zuv::Error("find " + std::string(name) + " in " + DllPath + ": not loaded");
    return dll->Find(name);
}

zuv::Error PQV::Initialize(std::string_view key_store, std::string_view key_store_backup,
                           std::string_view config, std::string_view config2) {
    zuv::Result<host::dynlib::Library> library = host::dynlib::Library::Load(DllPath);
    if (!library.ok()) {
        zuvlog::PrintlnError("loadDll", library.error());
        return library.error();
    }
    dll = std::move(*library);
    zuv::Result<host::dynlib::Proc> proc = Find("Initialize");
    if (!proc.ok()) {
        zuvlog::PrintlnError("Initialize", proc.error());
        return proc.error();
    }
    // The array lives until the function returns, so all four pointers stay valid during the call.
    TextArgument paths[] = {TextArgument(key_store), TextArgument(key_store_backup),
                            TextArgument(config), TextArgument(config2)};
    host::dynlib::CallResult result =
        proc->Call(paths[0].word(), paths[1].word(), paths[2].word(), paths[3].word());
    return result.value != 0 ? CallError(result) : zuv::Error();
}

zuv::Result<std::string> PQV::Decode(std::string_view base64) {
    zuv::Result<host::dynlib::Proc> proc = Find("KDV_DecryptData");
    if (!proc.ok()) return proc.error();
    zuv::Result<std::string> cipher = base64::Decode(base64);
    if (!cipher.ok()) return cipher.error();
    // An empty cipher text is refused before the library is called.
    if (cipher->empty()) return zuv::Error("pqv.Decode: empty cipher text");

    SecretBytes plain(std::string(kDecodeBufferSize, '\0'));
    // length goes in as the buffer size and comes back as the number of bytes written. It is
    // checked before substr, so a negative or oversized answer cannot slice outside plain.
    int64_t length = kDecodeBufferSize;
    host::dynlib::CallResult result = proc->Call(Word(cipher->data()), uintptr_t{cipher->size()},
                                                 Word(plain.bytes().data()), Word(&length));
    if (result.value != 0) return CallError(result);
    if (length < 0 || length > kDecodeBufferSize) {
        return zuv::Error("pqv.Decode: out length [" + std::to_string(length) +
                          "] outside the buffer of " + std::to_string(kDecodeBufferSize));
    }
    return plain.bytes().substr(0, static_cast<size_t>(length));
}

zuv::Result<std::string> PQV::Encode(std::string_view plain) {
    zuv::Result<host::dynlib::Proc> proc = Find("KDV_EncryptData");
    if (!proc.ok()) return proc.error();
    zuv::Result<int64_t> cipher_length = GetCipherDataLen(static_cast<int64_t>(plain.size()));
    if (!cipher_length.ok()) return cipher_length.error().Wrap("c.GetCipherDataLen");
    // The buffer is allocated from the library's answer: an absurd one must not throw here.
    if (*cipher_length < 0 || *cipher_length >= std::numeric_limits<int32_t>::max()) {
        return zuv::Error("pqv.Encode: cipher length [" + std::to_string(*cipher_length) +
                          "] out of range");
    }
    std::string buffer(static_cast<size_t>(*cipher_length) + 1, '\0');
    // The same in/out length protocol as in Decode, passing the exact cipher length that
    // GetCipherDataLen reported.
    int64_t length = *cipher_length;
    TextArgument text(plain);
    host::dynlib::CallResult result =
        proc->Call(text.word(), uintptr_t{plain.size()}, Word(buffer.data()), Word(&length));
    if (result.value != 0) return CallError(result);
    return base64::Encode(buffer);
}

zuv::Result<int64_t> PQV::GetCipherDataLen(int64_t plain_length) {
    zuv::Result<host::dynlib::Proc> proc = Find("GetCipherDataLen");
    if (!proc.ok()) return proc.error();
    int64_t cipher_length = 0;
    host::dynlib::CallResult result =
        proc->Call(static_cast<uintptr_t>(plain_length), Word(&cipher_length));
    if (result.value != 0) return CallError(result);
    return cipher_length;
}

zuv::Error PQV::Reset() { return Call(Find("Reset")); }

zuv::Error PQV::Finalize() { return Call(Find("Finalize")); }

void PQV::Close() {
    // dll is emptied even when Release fails, so the object never keeps a handle it has tried to
    // release.
    zuv::Error err = dll ? dll->Release() : zuv::Error("release " + DllPath + ": not loaded");
    dll.reset();
    if (err) std::printf("close handle fail, c.dll.Release: %s\n", err.Text().c_str());
}

zuv::Result<std::unique_ptr<IPQV>> GetPQVClient() {
    // Both key-store files are checked before anything is loaded, so a missing store fails with
    // NotFound and no library is touched.
    if (zuv::Error err = checkKsFiles(kKeyStoreDir)) return err.Wrap("checkKsFiles");
    auto client = std::make_unique<PQV>(std::string(kDllName));
    // The server directory goes first in the loader's search list on every call: the library
    // to load is the one installed beside the key store just checked.
    host::dynlib::PrependSearchDirectory(kServerDir);
    // The library gets the host-mapped paths, not the Windows form the check used, and empty texts
    // for both configs.
    zuv::Error err = client->Initialize(
        host::MapPath(KeyStorePath(kKeyStoreDir, kKeyStoreFile)).string(),
        host::MapPath(KeyStorePath(kKeyStoreDir, kKeyStoreBackupFile)).string(), "", "");
    if (err) return err.Wrap("pqv.Initialize");
    return zuv::Result<std::unique_ptr<IPQV>>(std::move(client));
}

}  // namespace pqv
