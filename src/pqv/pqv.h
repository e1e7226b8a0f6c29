// The binding to the product's crypto library "PQV.dll", installed with the desktop-protocol
// server beside its key store. The library is loaded by name for one decryption and unloaded:
//
//   auto client = pqv::GetPQVClient();          // checks the key store, loads, initialises
//   if (client.ok()) {
//       auto plain = (*client)->Decode(base64);  // the secret key: never log it
//       (*client)->Close();
//   }
//
// Each operation returns the library's failure as "prc.Call result != 0, ret=[N], err=[TEXT]",
// TEXT being the system's last-error text after the call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/dynlib.h"

namespace pqv {

inline constexpr std::string_view kServerDir = "C:\\Program Files\\Velnor\\LXNServer";
inline constexpr std::string_view kKeyStoreDir = "C:/Program Files/Velnor/LXNServer/keystore";
inline constexpr std::string_view kKeyStoreFile = "Rm7qTz2W.txt";
inline constexpr std::string_view kKeyStoreBackupFile = "Rm7qTz2Wbackup.txt";
inline constexpr std::string_view kDllName = "PQV.dll";
// The plain-text buffer of a decryption.
inline constexpr int64_t kDecodeBufferSize = 2048;

class IPQV {
public:
    virtual ~IPQV() = default;
    // Unloads the library; a failure is printed to standard output.
    virtual void Close() = 0;
    // Base64 cipher text -> plain text.
    virtual zuv::Result<std::string> Decode(std::string_view base64) = 0;
    // Plain text -> Base64 of the library's whole output buffer (cipher length + 1 bytes).
    virtual zuv::Result<std::string> Encode(std::string_view plain) = 0;
    virtual zuv::Error Finalize() = 0;
    virtual zuv::Result<int64_t> GetCipherDataLen(int64_t plain_length) = 0;
    // Loads the library and hands it the key-store paths and two configuration paths.
    virtual zuv::Error Initialize(std::string_view key_store, std::string_view key_store_backup,
                                  std::string_view config, std::string_view config2) = 0;
    virtual zuv::Error Reset() = 0;
};

class PQV : public IPQV {
public:
    explicit PQV(std::string dll_path) : DllPath(std::move(dll_path)) {}

    void Close() override;
    zuv::Result<std::string> Decode(std::string_view base64) override;
    zuv::Result<std::string> Encode(std::string_view plain) override;
    zuv::Error Finalize() override;
    zuv::Result<int64_t> GetCipherDataLen(int64_t plain_length) override;
    zuv::Error Initialize(std::string_view key_store, std::string_view key_store_backup,
                          std::string_view config, std::string_view config2) override;
    zuv::Error Reset() override;

    std::string DllPath;
    int64_t Tag = 0;  // kept for the record's shape; never passed to the library

private:
    zuv::Result<host::dynlib::Proc> Find(std::string_view name) const;

    std::optional<host::dynlib::Library> dll;
};

// Checks the key store, loads the library from the server directory and initialises it with
// the key-store paths. On success the caller owns a loaded client and must Close it.
zuv::Result<std::unique_ptr<IPQV>> GetPQVClient();

}  // namespace pqv
