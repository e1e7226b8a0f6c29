/*
 * Writes the agent's registration under the local machine's registry and its port files into the
 * install directory. Register creates the settings key and stores a text or a 32-bit value in it;
 * Register64 and Register6432 differ only in the key path. AddService fills the service entry.
 * MonitorConfig opens or creates the monitor key and stores a JSON description of the agent
 * process. The port writers replace a small JSON file that holds a port.
 */
#include "sys/registration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/zuvlog.h"
#include "host/paths.h"
#include "host/registry.h"

namespace sys {

namespace reg = host::registry;

namespace {

constexpr std::string_view kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\ZUVMovaraAgent";
constexpr std::string_view kSettingsKey64 = "SOFTWARE\\VELNOR\\ZUVMovaraAgent";
constexpr std::string_view kSettingsKey6432 = "SOFTWARE\\WOW6432Node\\Velnor\\ZUVMovaraAgent";
constexpr std::string_view kMonitorKey = "SOFTWARE\\WOW6432Node\\Velnor\\Monitor";
constexpr std::string_view kInstallDirectory = "C:\\Program Files\\ZUVMovaraAgent";

// The key is created before the value's kind is checked, so a value of another alternative, such
// as a bool, still leaves the key in place while returning the error.
zuv::Error Register(std::string_view key_path, std::string_view name, const SettingValue& value) {
    auto key = reg::Key::Create(reg::Root::LocalMachine, key_path);
    std::printf("%s\n", key.error().Text().c_str());
    if (!key.ok()) return key.error();
    if (const auto* text = std::get_if<std::string>(&value)) {
        return key->SetValue(name, reg::Value::String(*text));
    }
    if (const auto* number = std::get_if<uint32_t>(&value)) {
        return key->SetValue(name, reg::Value::Dword(*number));
    }
    return zuv::Error("not support this type of value");
}

void WriteHttpPort(std::string_view file_name, std::string_view port) {
    // The file goes under the mapped install directory, named "env" for the main port and "helper"
    // for the helper's. A failure to create the directories is ignored here and shows up when open
    // fails.
    std::filesystem::path path = host::MapPath(kInstallDirectory) / std::string(file_name);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // O_TRUNC drops any earlier content, so the file holds only the latest port.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::printf("open %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    // The port is stored as a JSON string: port "8080" gives {"httpPort":"8080"} followed by a
    // newline.
    std::string content = nlohmann::json{{"httpPort", std::string(port)}}.dump() + "\n";
    // A short or failed write is printed, and the descriptor is still closed afterwards.
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        std::printf("write %s: %s\n", path.c_str(), std::strerror(errno));
    }
    ::close(fd);
}

void AddService() {
    auto key = reg::Key::Create(reg::Root::LocalMachine, kServiceKey);
    if (!key.ok()) {
        zuvlog::PrintlnError("addService", key.error());
        return;
    }
    const std::pair<std::string_view, reg::Value> values[] = {
        {"DisplayName", reg::Value::String("ZUVMovaraAgent")},
        {"Description", reg::Value::String("ZUVMovaraAgent")},
        {"ObjectName", reg::Value::String("LocalSystem")},
        {"ImagePath",
         reg::Value::String("\"C:\\Program Files\\ZUVMovaraAgent\\Application\\launcher.bat\"",
                            reg::ValueType::ExpandSz)},
        {"Type", reg::Value::Dword(16)},
        {"Start", reg::Value::Dword(2)},
        {"ErrorControl", reg::Value::Dword(0)},
    };
    zuv::Error last;
    // The seven values are written in this order, one after another. last keeps only the result of
    // the final write, ErrorControl, and that result decides what is logged.
    for (const auto& [name, value] : values) last = key->SetValue(name, value);
    if (last) zuvlog::PrintlnError("addService", last);
}

}  // namespace

zuv::Error Register64(std::string_view name, const SettingValue& value) {
    return Register(kSettingsKey64, name, value);
}

zuv::Error Register6432(std::string_view name, const SettingValue& value) {
    return Register(kSettingsKey6432, name, value);
}

void WriteMainHttpPort(std::string_view port) { WriteHttpPort("env", port); }
void WriteHelperHttpPort(std::string_view port) { WriteHttpPort("helper", port); }

void MonitorConfig() {
    auto key = reg::Key::Open(reg::Root::LocalMachine, kMonitorKey);
    // A missing key is the only open failure that leads to creating the key; any other failure is
    // logged and nothing is written.
    if (!key.ok() && !key.error().IsNotFound()) {
        zuvlog::PrintlnError("failed to OpenKey", key.error());
        return;
    }
    if (!key.ok()) {
        zuvlog::Println("creat key", kMonitorKey, key.error());
        key = reg::Key::Create(reg::Root::LocalMachine, kMonitorKey);
        if (!key.ok()) {
            zuvlog::PrintlnError("failed to CreateKey", kMonitorKey, key.error());
            return;
        }
    }
    // ordered_json keeps the keys in this order in the stored text: procName, binaryPath, then
    // versionNum.
    nlohmann::ordered_json monitor = {
        {"procName", "ZUVMovaraAgent.exe"},
        {"binaryPath", "C:\\Program Files\\ZUVMovaraAgent\\Application\\ZUVMovaraAgent.exe"},
        {"versionNum", config::kVersion},
    };
    if (zuv::Error error = key->SetValue("ZUVMovaraAgent", reg::Value::String(monitor.dump()))) {
        zuvlog::PrintlnError(error);
    }
}

void BootSelfStart() { AddService(); }

}  // namespace sys
