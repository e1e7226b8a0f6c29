// A host root provisioned like a desktop: the stand-in crypto library in the server directory
// and a key store with its backup.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/paths.h"
#include "pqv/pqv.h"
#include "pqvlib/keystore.h"
#include "support/temp_root.h"

namespace pqv_testing {

namespace fs = std::filesystem;

class PqvFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(ServerDir());
        fs::create_symlink(PQV_LIBRARY_FILE, ServerDir() / "libPQV.so");
        NewKeyStore();
    }

    static fs::path ServerDir() { return host::MapPath(pqv::kServerDir); }
    static fs::path KeyStore() {
        return host::MapPath(std::string(pqv::kKeyStoreDir) + "/" +
                             std::string(pqv::kKeyStoreFile));
    }
    static fs::path Backup() {
        return host::MapPath(std::string(pqv::kKeyStoreDir) + "/" +
                             std::string(pqv::kKeyStoreBackupFile));
    }

    // A fresh key in the key store and its backup.
    static void NewKeyStore() {
        ASSERT_TRUE(pqvlib::CreateKeyStore(KeyStore()).ok());
        fs::copy_file(KeyStore(), Backup(), fs::copy_options::overwrite_existing);
    }

    static std::unique_ptr<pqv::IPQV> Client() {
        auto client = pqv::GetPQVClient();
        EXPECT_TRUE(client.ok()) << client.error().Text();
        return client.ok() ? std::move(*client) : nullptr;
    }

    // Encrypts with one client and releases it, as provisioning does.
    static std::string Encrypt(const std::string& plain) {
        auto client = Client();
        if (client == nullptr) return {};
        auto cipher = client->Encode(plain);
        client->Close();
        EXPECT_TRUE(cipher.ok()) << cipher.error().Text();
        return cipher.value_or("");
    }

    // One decryption the way the secret-key cache does it.
    static zuv::Result<std::string> Decrypt(const std::string& base64) {
        auto client = pqv::GetPQVClient();
        if (!client.ok()) return client.error();
        auto plain = (*client)->Decode(base64);
        (*client)->Close();
        return plain;
    }

    testing_support::TempRoot root_;
};

}  // namespace pqv_testing
