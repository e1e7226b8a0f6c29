/*
 * Maps Windows drive paths into per-drive directories under a host root and back. MapPath and
 * WindowsPath both call HostRoot, which rereads the environment each time, so a root change
 * between the two calls makes a mapped path read back under Z:.
 */
#include "host/paths.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace host {

namespace fs = std::filesystem;

fs::path HostRoot() {
    // An empty ZUV_HOST_ROOT counts as unset.
    if (const char* root = std::getenv("ZUV_HOST_ROOT"); root != nullptr && *root != '\0') {
        return fs::path(root);
    }
    if (geteuid() == 0) {
        return "/var/lib/zuvmovara";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/tmp") / ".local/share/zuvmovara";
}

namespace {

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
           path[1] == ':';
}

std::string WithSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

}  // namespace

fs::path MapPath(std::string_view windows_path) {
    if (!HasDriveLetter(windows_path)) {
        return fs::path(WithSlashes(windows_path));
    }
    std::string drive = "drive_";
    drive += static_cast<char>(std::tolower(static_cast<unsigned char>(windows_path[0])));
    fs::path mapped = HostRoot() / drive;
    std::string rest = WithSlashes(windows_path.substr(2));
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        // Empty segments are skipped: "C:\A\\B\" and "C:A/B" both give $root/drive_c/A/B.
        if (end > start) mapped /= rest.substr(start, end - start);
        start = end + 1;
    }
    return mapped;
}

std::string WindowsPath(const fs::path& host_path) {
    fs::path absolute = host_path.lexically_normal();
    fs::path root = HostRoot().lexically_normal();
    fs::path relative = absolute.lexically_relative(root);
    std::string rel = relative.generic_string();
    // A relative path starting with ".." lies outside the root. "drive_c" alone gives "C:\", and
    // "drive_c/A/B" gives "C:\A\B", the rest taken after the slash at index 7.
    if (!rel.empty() && rel.rfind("..", 0) != 0 && rel.rfind("drive_", 0) == 0 && rel.size() >= 7) {
        std::string out(1, static_cast<char>(std::toupper(static_cast<unsigned char>(rel[6]))));
        out += ":\\";
        if (rel.size() > 8) out += rel.substr(8);
        for (char& c : out) {
            if (c == '/') c = '\\';
        }
        return out;
    }
    // Anything else keeps its normalised host path behind Z:, so "/etc/hosts" gives
    // "Z:\etc\hosts".
    std::string out = "Z:" + absolute.generic_string();
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

}  // namespace host
