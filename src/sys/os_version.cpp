/*
 * Reads the Windows version values from the local machine's registry and turns them into the
 * operating-system tag. getOSRegData collects three strings and fails at the first one it cannot
 * read, or when the major version number is missing. GetOsVersion then chooses the tag from the
 * version, the installation type and the build number, and returns an empty string for anything it
 * does not recognise.
 */
#include "sys/os_version.h"

#include <charconv>

#include "core/zuvlog.h"
#include "host/registry.h"

namespace sys {

namespace {

namespace reg = host::registry;

struct OSRegData {
    std::string current_version;
    std::string current_build;
    std::string installation_type;
};

zuv::Result<OSRegData> getOSRegData() {
    auto key =
        reg::Key::Open(reg::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    if (!key.ok()) return key.error();
    OSRegData data;
    // Pairs each registry name with the field it fills, so one loop reads all three and stops at
    // the first error.
    const std::pair<const char*, std::string*> strings[] = {
        {"CurrentVersion", &data.current_version},
        {"CurrentBuild", &data.current_build},
        {"InstallationType", &data.installation_type},
    };
    for (const auto& [name, field] : strings) {
        auto value = key->GetString(name);
        if (!value.ok()) {
            zuvlog::PrintlnDebug(name, value.error());
            return value.error();
        }
        *field = *value;
    }
    // Only systems from Windows 10 on carry this value; without it no tag is given.
    if (auto major = key->GetDword("CurrentMajorVersionNumber"); !major.ok()) {
        zuvlog::PrintlnDebug("CurrentMajorVersionNumber", major.error());
        return major.error();
    }
    return data;
}

std::string Tag(std::string_view middle) { return "windows_" + std::string(middle) + "_amd64"; }

}  // namespace

std::string GetOsVersion() {
    auto data = getOSRegData();
    if (!data.ok()) {
        zuvlog::PrintlnError(data.error());
        return "";
    }
    // A 6.1 installation that is not "Client" falls through to the next check and gets no tag, as
    // does every version other than 6.1 and 6.3.
    if (data->current_version == "6.1" && data->installation_type == "Client") return Tag("7");
    if (data->current_version != "6.3") return "";

    const std::string& text = data->current_build;
    long long build = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), build);
    // The whole build text must be a decimal number: "19045" passes, while "19045a" or an empty
    // text is logged and gives no tag.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        zuvlog::PrintlnDebug("CurrentBuild", text);
        return "";
    }
    // For example, build 19045 gives windows_10_amd64 and build 22631 gives windows_11_amd64.
    if (data->installation_type == "Client") return Tag(build < 22000 ? "10" : "11");
    if (data->installation_type == "Server") {
        // For a server, build 17763 and above gives server_2019, builds 14393 to 17762 give
        // server_2016, and lower builds get no tag.
        if (build > 17762) return Tag("server_2019");
        if (build >= 14393) return Tag("server_2016");
    }
    return "";
}

}  // namespace sys
