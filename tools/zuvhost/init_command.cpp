// init: provisions a host root as the desktop's other products would leave a Windows machine:
// the crypto library with its key store, the desktop identity with its encrypted secret key,
// the Windows version values and the management server's trust file.
#include <openssl/rand.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "commands.h"
#include "host/paths.h"
#include "host/registry.h"
#include "pqv/pqv.h"
#include "pqvlib/keystore.h"
#include "zuvcrypto/hex.h"

namespace zuvhost {

namespace {

namespace fs = std::filesystem;
namespace reg = host::registry;

// A Windows path; Provision hands it to host::MapPath to get the place under the host root.
constexpr const char* kTrustFile = "C:\\Program Files\\ZUVMovaraAgent\\Application\\server.crt";

// Options with their defaults; every option takes one value.
std::map<std::string, std::string> DefaultOptions() {
    // Each value here is used whenever its flag is absent; an empty --sk-file or --cert means not
    // used.
    return {
        {"--tenant", "zuv-movara"},
        {"--sid", "desktop-0001"},
        {"--service-type", "vdi"},
        {"--subtype", "lxn"},
        {"--mzc-ips", "127.0.0.1"},
        {"--header-host-ip", "127.0.0.1"},
        {"--locale", "en-US"},
        {"--sk-file", ""},
        {"--cert", ""},
        {"--pqv-library", ZUV_PQV_LIBRARY},
    };
}

// Only names that have a default are accepted; a later repeat overrides an earlier one, and an odd
// word count fails on the last word.
zuv::Result<std::map<std::string, std::string>> ParseOptions(const Args& args) {
    auto options = DefaultOptions();
    for (size_t i = 0; i < args.size(); i += 2) {
        if (!options.contains(args[i]) || i + 1 >= args.size()) {
            return zuv::Error("unknown option or missing value: " + args[i]);
        }
        options[args[i]] = args[i + 1];
    }
    return options;
}

// The plain secret key: read from the key file, or drawn afresh and kept there (mode 0600) for
// the peers that must know it, such as a test server. It is never printed.
zuv::Result<std::string> SecretKey(const std::string& key_file) {
    // An existing key file is used as written; its first line must hold at least 32 bytes.
    if (!key_file.empty() && fs::exists(key_file)) {
        std::ifstream in(key_file);
        std::string key;
        std::getline(in, key);
        if (key.size() < 32)
            return zuv::Error("the key in " + key_file + " is shorter than 32 bytes");
        return key;
    }
    // A new key is the hexadecimal text of 32 random bytes.
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return zuv::Error("no random bytes for a key");
    std::string key =
        zuvcrypto::HexEncode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
    if (!key_file.empty()) {
        // The file is written first and then narrowed to owner-only access; without --sk-file the
        // new key lives only in this run.
        std::ofstream(key_file) << key << '\n';
        ::chmod(key_file.c_str(), 0600);
    }
    return key;
}

zuv::Error Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A failure to create the directory is not reported on its own; copy_file then fails with the
    // same error code and that is what is reported.
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return ec ? zuv::Error("copy " + from.string() + ": " + ec.message()) : zuv::Error();
}

zuv::Error InstallCryptoLibrary(const std::string& library) {
    fs::path server = host::MapPath(pqv::kServerDir);
    if (zuv::Error error = Copy(library, server / "libPQV.so")) return error;
    fs::path store = host::MapPath(pqv::kKeyStoreDir);
    // The library copy above runs every time, but the store and its backup are written only when
    // no store exists yet.
    if (fs::exists(store / pqv::kKeyStoreFile)) return {};  // keep the key the SK was made with
    if (zuv::Error error = pqvlib::CreateKeyStore(store / pqv::kKeyStoreFile)) return error;
    return Copy(store / pqv::kKeyStoreFile, store / pqv::kKeyStoreBackupFile);
}

// Closes the client once Encode has run, whatever Encode returned, and passes that result on.
// Provision calls it only after InstallCryptoLibrary.
zuv::Result<std::string> Encrypt(const std::string& plain) {
    auto client = pqv::GetPQVClient();
    if (!client.ok()) return client.error();
    auto cipher = (*client)->Encode(plain);
    (*client)->Close();
    return cipher;
}

// Values are set in the order given and writing stops at the first failure; values already set
// stay.
zuv::Error SetValues(reg::Root root, std::string_view path,
                     const std::vector<std::pair<std::string, reg::Value>>& values) {
    auto key = reg::Key::Create(root, path);
    if (!key.ok()) return key.error();
    for (const auto& [name, value] : values) {
        if (zuv::Error error = key->SetValue(name, value)) return error;
    }
    return {};
}

zuv::Error Provision(const std::map<std::string, std::string>& options) {
    // Order matters: the library and key store must exist before Encrypt, and the secret key
    // before the SK value.
    if (zuv::Error error = InstallCryptoLibrary(options.at("--pqv-library"))) return error;
    auto key = SecretKey(options.at("--sk-file"));
    if (!key.ok()) return key.error();
    auto sk = Encrypt(*key);
    if (!sk.ok()) return sk.error();

    using reg::Value;
    const std::string& ips = options.at("--mzc-ips");
    // All five groups are written before any result is checked, so one failing group does not stop
    // the others; the first failure in this order is the one reported.
    zuv::Error errors[] = {
        SetValues(reg::Root::LocalMachine, "SOFTWARE\\VELNOR\\Tolvar",
                  {{"SK", Value::String(*sk)},
                   {"TenantId", Value::String(options.at("--tenant"))},
                   {"ListOfSIDs", Value::String(options.at("--sid"))},
                   {"ListOfMZCIps", Value::String(ips)},
                   {"ServiceType", Value::String(options.at("--service-type"))},
                   {"headerHostIp", Value::String(options.at("--header-host-ip"))}}),
        SetValues(reg::Root::LocalMachine, "SOFTWARE\\WOW6432Node\\VELNOR\\Tolvar",
                  {{"ListOfMZCIps", Value::String(ips)}, {"ListOfMZCs", Value::String("")}}),
        SetValues(reg::Root::LocalMachine, "SOFTWARE\\Velnor\\lxn",
                  {{"subtype", Value::String(options.at("--subtype"))}}),
        SetValues(reg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                  {{"CurrentVersion", Value::String("6.3")},
                   {"CurrentBuild", Value::String("19045")},
                   {"InstallationType", Value::String("Client")},
                   {"CurrentMajorVersionNumber", Value::Dword(10)}}),
        SetValues(reg::Root::CurrentUser, "Control Panel\\International",
                  {{"LocaleName", Value::String(options.at("--locale"))}}),
    };
    for (const zuv::Error& error : errors) {
        if (error) return error;
    }
    // The trust file is copied last, only after every registry group succeeded, and only when
    // --cert was given.
    if (!options.at("--cert").empty()) return Copy(options.at("--cert"), host::MapPath(kTrustFile));
    return {};
}

}  // namespace

int RunInit(const Args& args) {
    auto options = ParseOptions(args);
    // A parse error and a provisioning error both end in the same message and exit code 1.
    zuv::Error error = options.ok() ? Provision(*options) : options.error();
    if (error) {
        std::cerr << "ERROR: " << error.message() << '\n';
        return 1;
    }
    std::cout << "provisioned " << host::HostRoot().string() << '\n';
    return 0;
}

int RunPqvEncode(const Args& args) {
    // TEXT must arrive as a single argument, so text with blanks has to be quoted.
    if (args.size() != 1) {
        std::cerr << "usage: zuvhost pqv-encode TEXT\n";
        return 1;
    }
    auto cipher = Encrypt(args[0]);
    if (!cipher.ok()) {
        std::cerr << "ERROR: " << cipher.error().message() << '\n';
        return 1;
    }
    std::cout << *cipher << '\n';
    return 0;
}

}  // namespace zuvhost
