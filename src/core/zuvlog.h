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

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Compilers whose standard library lacks std::source_location (clang 14 with libstdc++ 12,
// used for the fuzz targets) still have the builtins it rests on.
struct SourceLocation {
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) {
        return SourceLocation{file, line};
    }
    constexpr const char* file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }
    const char* file_;
    unsigned line_;
};
#endif

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3 };

inline constexpr std::string_view kMainTopic = "ZUVMovaraAgent";
inline constexpr std::string_view kBlockListTopic = "BlockList";
inline constexpr std::string_view kMovaraTopic = "Movara";

// The trace directory on this host.
std::filesystem::path TraceDirectory();

// Writes one line (already formatted arguments) for a caller's location.
void Write(std::string_view topic, Level level, const SourceLocation& location,
           const std::string& arguments);

// The log clean-up: deletes files of the trace directory dated more than 48 hours ago.
void ClearFile();
// The same with the present moment given, for tests.
void ClearFile(std::chrono::system_clock::time_point now);

// The first argument of a logging call: its text form, and where the call was made. Taking the
// location here (not as a trailing default argument) keeps the operations plain functions.
struct Located {
    template <class T>
    Located(const T& value,  // NOLINT: converts implicitly at every logging call
            const SourceLocation& where = SourceLocation::current())
        : text(textform::Of(value)), location(where) {}
    std::string text;
    SourceLocation location;
};

namespace detail {
template <class... Rest>
void Log(std::string_view topic, Level level, const Located& first, const Rest&... rest) {
    std::string separator = sizeof...(rest) > 0 ? " " : "";
    Write(topic, level, first.location,
          "[" + first.text + separator + textform::Joined(rest...) + "]");
}
}  // namespace detail

#define ZUVLOG_OPERATION(Name, Topic, LevelValue)          \
    template <class... Rest>                               \
    void Name(const Located& first, const Rest&... rest) { \
        detail::Log(Topic, LevelValue, first, rest...);    \
    }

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
