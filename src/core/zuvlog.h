// The agent's logging: every line goes to standard output and to a per-topic, per-level, per-day
// file in the trace directory, with the caller's source location and the arguments' text forms.
//
//   zuvlog::Println("【runApi】", port);         // main topic, Info
//   zuvlog::PrintlnErrorToBlockList("x", err);    // BlockList topic, Error (and Info)
#pragma once

#include <chrono>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

#include "core/textform.h"

namespace zuvlog {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3 };

inline constexpr std::string_view kMainTopic = "ZUVMovaraAgent";
inline constexpr std::string_view kBlockListTopic = "BlockList";
inline constexpr std::string_view kMovaraTopic = "Movara";

// The trace directory on this host.
std::filesystem::path TraceDirectory();

// Writes one line (already formatted arguments) for a caller's location.
void Write(std::string_view topic, Level level, const std::source_location& location,
           const std::string& arguments);

// The log clean-up: deletes files of the trace directory dated more than 48 hours ago.
void ClearFile();
// The same with the present moment given, for tests.
void ClearFile(std::chrono::system_clock::time_point now);

#define ZUVLOG_OPERATION(Name, Topic, LevelValue)                                               \
    template <class... Args>                                                                    \
    struct Name {                                                                               \
        explicit Name(const Args&... args,                                                      \
                      const std::source_location& location = std::source_location::current()) { \
            Write(Topic, LevelValue, location, textform::List(args...));                        \
        }                                                                                       \
    };                                                                                          \
    template <class... Args>                                                                    \
    Name(const Args&...) -> Name<Args...>;

ZUVLOG_OPERATION(Println, kMainTopic, Level::Info)
ZUVLOG_OPERATION(PrintlnError, kMainTopic, Level::Error)
ZUVLOG_OPERATION(PrintlnDebug, kMainTopic, Level::Debug)
ZUVLOG_OPERATION(PrintlnToBlockList, kBlockListTopic, Level::Info)
ZUVLOG_OPERATION(PrintlnErrorToBlockList, kBlockListTopic, Level::Error)
ZUVLOG_OPERATION(PrintlnWarningToBlockList, kBlockListTopic, Level::Warn)
ZUVLOG_OPERATION(PrintlnDebugToBlockList, kBlockListTopic, Level::Debug)
ZUVLOG_OPERATION(PrintlnErrorToMovara, kMovaraTopic, Level::Error)

#undef ZUVLOG_OPERATION

}  // namespace zuvlog
