/*
 * Reads one text value from the agent's settings key on every call. The caller's fallback is
 * returned whenever the key or the value cannot be read, or the value is empty.
 */
#include "sys/settings.h"

#include "host/registry.h"

namespace sys {

namespace {
constexpr std::string_view kSettingsKey = "SOFTWARE\\VELNOR\\ZUVMovaraAgent\\Settings";
}

std::string Setting(std::string_view name, std::string_view fallback) {
    namespace reg = host::registry;
    auto key = reg::Key::Open(reg::Root::LocalMachine, kSettingsKey);
    if (!key.ok()) return std::string(fallback);
    auto value = key->GetString(name);
    return value.ok() && !value->empty() ? *value : std::string(fallback);
}

}  // namespace sys
