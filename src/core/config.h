// Values shared by the whole agent. Those that change while it runs are read and written under a
// lock, so a reader never sees half a value.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace config {

inline constexpr std::string_view kVersion = "1.2.19";
inline constexpr long long kLogSize = 1000000;
inline constexpr std::chrono::minutes kMaxStorageTime{20};
inline constexpr int kScriptRecodeFilesMaxNumber = 1000;
// Where installers are downloaded to; the scheduler removes files older than kMaxStorageTime.
inline constexpr std::string_view kDownloadDirectory = "C:\\Download\\ZUVMovaraAgent";

// The run mode: "main", "helper" or "dev".
std::string ProgramType();
void SetProgramType(std::string_view type);

// The local API port as decimal text; "9527" until the API task has chosen one.
std::string HttpPort();
void SetHttpPort(std::string_view port);

// The API task's start time, UTC with milliseconds ("2024-05-06T07:08:09.123Z"); empty before.
std::string RunTime();
void SetRunTime(std::string_view time);

// Prints a present error on its own line to standard output; does nothing otherwise.
void CheckErr(const zuv::Error& error);

}  // namespace config
