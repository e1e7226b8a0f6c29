#include "host/registry_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "host/accounts.h"
#include "host/ascii.h"
#include "host/fileio.h"
#include "host/paths.h"
#include "host/unique_fd.h"

namespace host::registry::store {

namespace {

constexpr std::string_view kNameFile = ".name";
constexpr size_t kMaxFileName = 255;
constexpr size_t kMaxNameFile = 4096;

// Lower-cased, with '%', '/', control bytes and a leading '.' written as %XX: a key directory's
// name is never "." or "..", never holds a separator and never starts with '.', which keeps it
// apart from the internal files and temporary directories.
zuv::Result<std::string> DirName(std::string_view key_name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char folded : FoldName(key_name)) {
        auto c = static_cast<unsigned char>(folded);
        if (c == '%' || c == '/' || c < 0x20 || c == 0x7f || (out.empty() && c == '.')) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += folded;
        }
    }
    if (out.size() > kMaxFileName) {
        return zuv::Error("registry key name too long: " + std::string(key_name));
    }
    return out;
}

// "A\B\\C\" -> A, B, C: empty segments are skipped, as a trailing separator is common in input.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        size_t end = std::min(path.find('\\'), path.size());
        if (end > 0) out.push_back(path.substr(0, end));
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return out;
}

bool IsDir(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StoredName(const fs::path& dir, std::string_view fallback) {
    auto name = fileio::ReadFile((dir / kNameFile).string(), kMaxNameFile);
    return name.ok() && !name->empty() ? *name : std::string(fallback);
}

// Builds the key directory, stored name included, under a temporary name and renames it into
// place, so no process ever sees a key without its name.
zuv::Error CreateKeyDir(const fs::path& parent, const fs::path& dir, std::string_view name) {
    std::string temp = (parent / ".new.XXXXXX").string();
    if (::mkdtemp(temp.data()) == nullptr) {
        return fileio::SysError("create registry key " + dir.string(), errno);
    }
    std::error_code ignored;
    auto discard = [&](zuv::Error error) {
        fs::remove_all(temp, ignored);
        return error;
    };
    ::chmod(temp.c_str(), 0755);
    std::string name_file = temp + "/" + std::string(kNameFile);
    UniqueFd fd(::open(name_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) return discard(fileio::SysError("create " + name_file, errno));
    if (auto error = fileio::WriteAll(fd.get(), name); error) return discard(error);
    fd.Reset();
    if (::rename(temp.c_str(), dir.c_str()) != 0) {
        int err = errno;
        // Another process created the key first: its directory stands.
        if (err == EEXIST || err == ENOTEMPTY) return discard({});
        return discard(fileio::SysError("create registry key " + dir.string(), err));
    }
    return {};
}

zuv::Result<fs::path> ChildDir(const fs::path& parent, std::string_view name, bool create) {
    auto dir_name = DirName(name);
    if (!dir_name.ok()) return dir_name.error();
    fs::path dir = parent / *dir_name;
    if (create && !IsDir(dir)) {
        if (auto error = CreateKeyDir(parent, dir, name); error) return error;
    }
    return dir;
}

// The running account's SID: a process never changes its account, so it is looked up once.
zuv::Result<std::string> CurrentUserSid() {
    static const zuv::Result<std::string> sid = []() -> zuv::Result<std::string> {
        auto account = accounts::CurrentAccountName();
        if (!account.ok()) return account.error();
        return accounts::LookupSid(*account);
    }();
    return sid;
}

// Reads only compute the root's directory; the directories appear with the first key made.
zuv::Result<fs::path> RootDir(Root root, bool create) {
    fs::path base = HostRoot() / "registry" / (root == Root::LocalMachine ? "HKLM" : "HKU");
    if (create) {
        std::error_code ec;
        fs::create_directories(base, ec);
        if (ec) return zuv::Error("create registry root " + base.string() + ": " + ec.message());
    }
    if (root != Root::CurrentUser) return base;
    auto sid = CurrentUserSid();
    if (!sid.ok()) return sid.error().Wrap("HKEY_CURRENT_USER");
    // The running account's hive exists as long as it is logged on; here, from its first use.
    return ChildDir(base, *sid, create);
}

}  // namespace

std::string FoldName(std::string_view name) { return ascii::Lower(name); }

zuv::Result<fs::path> Find(Root root, std::string_view path, bool create) {
    auto dir = RootDir(root, create);
    for (std::string_view segment : Segments(path)) {
        if (!dir.ok()) return dir;
        dir = ChildDir(*dir, segment, create);
    }
    // A key's directory exists only complete with its parents: one look at the last one tells.
    if (dir.ok() && !IsDir(*dir)) {
        return zuv::Error("registry key not found: " + std::string(path), zuv::ErrorKind::NotFound);
    }
    return dir;
}

std::string StoredPath(Root root, std::string_view path) {
    std::string stored;
    auto dir = RootDir(root, false);
    for (std::string_view segment : Segments(path)) {
        if (dir.ok()) dir = ChildDir(*dir, segment, false);
        if (!stored.empty()) stored += '\\';
        stored += dir.ok() ? StoredName(*dir, segment) : std::string(segment);
    }
    return stored;
}

bool IsRootPath(std::string_view path) { return Segments(path).empty(); }

zuv::Result<std::vector<std::string>> SubKeyNames(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    std::vector<std::pair<std::string, std::string>> names;  // folded, stored
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string entry = it->path().filename().string();
        std::error_code type_ec;
        if (entry.empty() || entry[0] == '.' || !it->is_directory(type_ec)) continue;
        std::string name = StoredName(it->path(), entry);
        names.emplace_back(FoldName(name), std::move(name));
    }
    if (ec) {
        return zuv::Error("list registry key: " + ec.message(),
                          ec == std::errc::no_such_file_or_directory ? zuv::ErrorKind::NotFound
                                                                     : zuv::ErrorKind::Other);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    out.reserve(names.size());
    for (auto& [folded, name] : names) out.push_back(std::move(name));
    return out;
}

zuv::Error RemoveKey(const fs::path& dir) {
    std::string grave = (dir.parent_path() / ".deleted.XXXXXX").string();
    if (::mkdtemp(grave.data()) == nullptr) {
        return fileio::SysError("delete registry key " + dir.string(), errno);
    }
    // Renaming onto the empty temporary directory replaces it atomically.
    if (::rename(dir.c_str(), grave.c_str()) != 0) {
        int err = errno;
        ::rmdir(grave.c_str());
        return fileio::SysError("delete registry key " + dir.string(), err);
    }
    // The key is gone for every reader now; a remnant that cannot be removed stays hidden.
    std::error_code ignored;
    fs::remove_all(grave, ignored);
    return {};
}

}  // namespace host::registry::store
