// Dynamic libraries loaded by their Windows names ("PQV.dll"). The loader searches its own
// process-wide list of directories (Windows paths, mapped to the host when a library is looked
// up), never the PATH variable: changing the environment while other threads read it is unsafe.
//
//   host::dynlib::PrependSearchDirectory("C:\\Program Files\\Velnor\\LXNServer");
//   auto library = host::dynlib::Library::Load("PQV.dll");     // .../LXNServer/libPQV.so here
//   auto proc = library->Find("Reset");
//   auto [result, last_error] = proc->Call();
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace host::dynlib {

// Puts a directory first in the search list. A directory already listed moves to the front, so
// the order is that of repeated prepending while the list stays bounded.
void PrependSearchDirectory(std::string_view windows_dir);

// The search list, first searched first.
std::vector<std::string> SearchDirectories();

// The host file name of a library's Windows name: "PQV.dll" -> "libPQV.so".
std::string HostFileName(std::string_view windows_name);

// What an exported function returned, and the system's last-error text right after the call.
struct CallResult {
    uintptr_t value = 0;
    std::string last_error;
};

// An exported function that takes and returns machine words. Valid while its library is loaded.
class Proc {
public:
    Proc(std::string name, void* address) : name_(std::move(name)), address_(address) {}

    const std::string& name() const { return name_; }

    template <std::same_as<uintptr_t>... Words>
    CallResult Call(Words... words) const {
        using Function = uintptr_t (*)(Words...);
        ClearLastError();
        uintptr_t value = reinterpret_cast<Function>(address_)(words...);
        return {value, LastErrorText()};
    }

private:
    static void ClearLastError();
    static std::string LastErrorText();

    std::string name_;
    void* address_;
};

// A loaded library; unloaded by Release or, at the latest, when the object goes.
class Library {
public:
    // Searches the directories in list order for the library's host file and loads the first
    // found, binding every symbol now and none into the global namespace. A library found in no
    // directory gives a NotFound error.
    static zuv::Result<Library> Load(std::string_view windows_name);

    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    const std::string& name() const { return name_; }
    zuv::Result<Proc> Find(std::string_view proc_name) const;
    // Unloads the library; releasing one no longer loaded is an error.
    zuv::Error Release();

private:
    Library(std::string name, void* handle) : name_(std::move(name)), handle_(handle) {}

    std::string name_;
    void* handle_ = nullptr;
};

}  // namespace host::dynlib
