#include "host/registry_values.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "host/fileio.h"
#include "host/registry_store.h"
#include "host/unique_fd.h"

namespace host::registry::values {

namespace fs = std::filesystem;
using format::ValueList;

namespace {

constexpr size_t kMaxValuesFile = 64u << 20;
constexpr size_t kMaxCachedKeys = 64;

// Parsed values files by path. An entry is valid while the path still names the same file,
// unchanged: writers never modify a values file in place but rename a new one over it, and the
// entry keeps its file open so the inode number cannot be reused by a later file.
class Cache {
public:
    static Cache& Instance() {
        static Cache cache;
        return cache;
    }

    zuv::Result<std::shared_ptr<const ValueList>> Get(const std::string& path,
                                                      const struct stat& now) {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(path);
        if (it != entries_.end() && Same(it->second.file_stat, now)) {
            it->second.last_use = ++clock_;
            return it->second.values;
        }
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
            return fileio::SysError("open " + path, errno);
        }
        auto bytes = fileio::ReadAll(fd.get(), kMaxValuesFile);
        if (!bytes.ok()) return bytes.error().Wrap(path);
        auto parsed = format::Parse(*bytes);
        if (!parsed.ok()) return parsed.error().Wrap(path);
        if (entries_.size() >= kMaxCachedKeys && it == entries_.end()) EvictOldest();
        Entry& entry = entries_[path];
        entry = Entry{std::move(fd), st, std::make_shared<const ValueList>(std::move(*parsed)),
                      ++clock_};
        return entry.values;
    }

private:
    struct Entry {
        UniqueFd file;
        struct stat file_stat {};
        std::shared_ptr<const ValueList> values;
        uint64_t last_use = 0;
    };

    static bool Same(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }

    void EvictOldest() {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        }
        entries_.erase(oldest);
    }

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    uint64_t clock_ = 0;
};

zuv::Error KeyGone(const fs::path& dir) {
    return zuv::Error("registry key not found: " + dir.filename().string(),
                      zuv::ErrorKind::NotFound);
}

// Writes the new values file beside the old one and renames it over: a reader or a crash sees
// the old file or the new one, never a part.
zuv::Error Replace(const fs::path& dir, const ValueList& values) {
    // The same bound as for reading, so no write leaves a key that cannot be read back.
    std::string bytes = format::Serialize(values);
    if (bytes.size() > kMaxValuesFile) return zuv::Error("registry values of a key too large");
    std::string temp = (dir / ".values.XXXXXX").string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid()) return fileio::SysError("write registry values in " + dir.string(), errno);
    zuv::Error error = fileio::WriteAll(fd.get(), bytes);
    if (!error && (::fchmod(fd.get(), 0644) != 0 || ::fdatasync(fd.get()) != 0)) {
        error = fileio::SysError("write " + temp, errno);
    }
    fd.Reset();
    std::string target = (dir / store::kValuesFile).string();
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) {
        error = fileio::SysError("replace " + target, errno);
    }
    if (error) ::unlink(temp.c_str());
    return error;
}

}  // namespace

zuv::Result<std::shared_ptr<const ValueList>> Load(const fs::path& dir) {
    std::string path = (dir / store::kValuesFile).string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        auto values = Cache::Instance().Get(path, st);
        if (values.ok() || !values.error().IsNotFound()) return values;
    } else if (errno != ENOENT) {
        return fileio::SysError("stat " + path, errno);
    }
    // No values file: a key that never had a value, or no key at all.
    if (::stat(dir.c_str(), &st) != 0) return KeyGone(dir);
    return std::make_shared<const ValueList>();
}

zuv::Error Update(const fs::path& dir, const std::function<zuv::Error(ValueList&)>& change) {
    std::string lock_path = (dir / store::kLockFile).string();
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.valid()) return errno == ENOENT ? KeyGone(dir) : fileio::SysError(lock_path, errno);
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fileio::SysError("lock " + lock_path, errno);
    }
    auto current = Load(dir);
    if (!current.ok()) return current.error();
    ValueList values = **current;
    if (auto error = change(values); error) return error;
    return Replace(dir, values);
}

}  // namespace host::registry::values
