// What the agent wrote to its trace directory under the current host root.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "core/zuvlog.h"

namespace testing_support {

// The content of every log file whose name contains `name_part`, one after another.
inline std::string TraceLogs(const std::string& name_part = "") {
    std::string logs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(zuvlog::TraceDirectory(), ec)) {
        if (entry.path().filename().string().find(name_part) == std::string::npos) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        logs.append(std::istreambuf_iterator<char>(in), {});
    }
    return logs;
}

inline bool TraceContains(const std::string& text) {
    return TraceLogs().find(text) != std::string::npos;
}

}  // namespace testing_support
