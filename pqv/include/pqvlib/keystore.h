// Key-store files of the stand-in crypto library.
//
// A key-store file holds one AES-256 key as 64 hexadecimal digits (either case), optionally
// followed by a line end; nothing else. The backup file has the same form and normally the same
// key: provisioning writes the key store and copies it to the backup path, and the library falls
// back to the backup when the main file cannot be read or does not hold a key.
#pragma once

#include <array>
#include <filesystem>

#include "base/result.h"

namespace pqvlib {

inline constexpr size_t kKeySize = 32;
using Key = std::array<unsigned char, kKeySize>;

// Writes a fresh random key to `path` (mode 0600, through a temporary file renamed over it, so
// a reader never sees half a key). Parent directories are created.
zuv::Error CreateKeyStore(const std::filesystem::path& path);

// Reads the key of a key-store file.
zuv::Result<Key> ReadKeyStore(const std::filesystem::path& path);

}  // namespace pqvlib
