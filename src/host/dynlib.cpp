/*
 * Loads shared libraries named as Windows DLLs from a process-wide, mutex-guarded list of
 * directories. Load maps each listed Windows directory with MapPath, turns the name into a host
 * file name and opens the first regular file found. Library owns the loader handle until Release
 * or destruction, and Find hands out Proc objects that call through raw addresses and report errno
 * afterwards.
 */
#include "host/dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "host/paths.h"

namespace host::dynlib {
namespace {

std::mutex search_mutex;
// The front is searched first; each directory string appears at most once, compared exactly and
// case-sensitively.
std::vector<std::string> search_directories;  // guarded by search_mutex

std::string DlError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown dynamic loader error";
}

bool IsFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void PrependSearchDirectory(std::string_view windows_dir) {
    std::lock_guard lock(search_mutex);
    std::erase(search_directories, windows_dir);
    search_directories.insert(search_directories.begin(), std::string(windows_dir));
}

std::vector<std::string> SearchDirectories() {
    std::lock_guard lock(search_mutex);
    // A copy, so Load searches without holding the lock while another thread prepends.
    return search_directories;
}

std::string HostFileName(std::string_view windows_name) {
    constexpr std::string_view kSuffix = ".dll";
    std::string_view stem = windows_name;
    // The suffix is stripped in any letter case, but only when something precedes it: "PQV.DLL"
    // gives "libPQV.so", ".dll" gives "lib.dll.so", and "PQV" gives "libPQV.so".
    if (stem.size() > kSuffix.size() &&
        std::equal(kSuffix.begin(), kSuffix.end(), stem.end() - kSuffix.size(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        stem.remove_suffix(kSuffix.size());
    }
    return "lib" + std::string(stem) + ".so";
}

// errno is cleared before the call so the text read afterwards reflects only what the function
// set.
void Proc::ClearLastError() { errno = 0; }

std::string Proc::LastErrorText() { return std::strerror(errno); }

zuv::Result<Library> Library::Load(std::string_view windows_name) {
    std::string label = "load " + std::string(windows_name);
    if (windows_name.empty() || windows_name.find_first_of("\\/") != std::string_view::npos) {
        return zuv::Error(label + ": not a library name");
    }
    std::string file_name = HostFileName(windows_name);
    for (const std::string& dir : SearchDirectories()) {
        std::filesystem::path path = MapPath(dir) / file_name;
        if (!IsFile(path)) continue;
        // A found file that fails to load ends the search with that error; later directories are
        // not tried.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return zuv::Error(label + ": " + DlError());
        return Library(std::string(windows_name), handle);
    }
    return zuv::Error(label + ": " + file_name + " not found in the library search directories",
                      zuv::ErrorKind::NotFound);
}

Library::Library(Library&& other) noexcept
    : name_(std::move(other.name_)), handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        // Any error from releasing the old handle is dropped.
        if (handle_ != nullptr) Release();
        name_ = std::move(other.name_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Library::~Library() {
    if (handle_ != nullptr) Release();
}

zuv::Result<Proc> Library::Find(std::string_view proc_name) const {
    std::string name(proc_name);
    std::string label = "find " + name + " in " + name_;
    if (handle_ == nullptr) return zuv::Error(label + ": library not loaded");
    // Clears any pending loader error so that DlError reports this lookup's; a symbol whose
    // address is null is reported as an error.
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) return zuv::Error(label + ": " + DlError());
    return Proc(std::move(name), address);
}

zuv::Error Library::Release() {
    std::string label = "release " + name_;
    if (handle_ == nullptr) return zuv::Error(label + ": library not loaded");
    // The handle is cleared before dlclose, so after a failed close the destructor does not try
    // again.
    void* handle = std::exchange(handle_, nullptr);
    if (dlclose(handle) != 0) return zuv::Error(label + ": " + DlError());
    return {};
}

}  // namespace host::dynlib
