/*
 * Writes log lines to standard output and to rotated per-day files in the trace directory, and
 * deletes old files. Write drops levels above Info and stamps the local time and source location.
 * Then, under write_mutex, it calls WriteToFile, which prints the line and appends it to the file
 * ChooseFile picks for the topic and level. A non-Info line goes to its own level's file and to
 * the Info file, so it also appears twice on standard output. ClearFile walks the directory
 * through file::GetFiles and removes files whose name date is past the age limit.
 */
#include "core/zuvlog.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/config.h"
#include "core/file.h"
#include "core/timetext.h"
#include "host/paths.h"

namespace zuvlog {

namespace fs = std::filesystem;

namespace {

constexpr Level kLoggerLevel = Level::Info;
constexpr int kHighestMeasuredSequence = 10;
constexpr std::string_view kTraceDirectory =
    "C:\\Program Files\\Velnor\\LXNServer\\TraceLog\\ZUVMovaraAgent";

std::mutex write_mutex;

std::string_view LevelWord(Level level) {
    switch (level) {
        case Level::Error:
            return "Error";
        case Level::Warn:
            return "Warn";
        case Level::Info:
            return "Info";
        case Level::Debug:
            break;
    }
    return "Debug";
}

std::string FormatLocalTime(const char* format) {
    return timetext::Local(std::chrono::system_clock::now(), format);
}

std::string LocationText(const SourceLocation& location) {
    std::string_view path = location.file_name();
    if (path.empty()) return "";
    // Build trees outside the source tree still name files below src/.
    if (size_t cut = path.rfind("/src/"); cut != std::string_view::npos)
        path.remove_prefix(cut + 5);
    return " " + std::string(path) + ":" + std::to_string(location.line()) + " ";
}

bool FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// The file a line of this topic and level goes to today: the highest existing sequence number
// from 0 to 10, or the next one once that file has reached the size limit.
fs::path ChooseFile(std::string_view topic, Level level) {
    fs::path directory = TraceDirectory();
    std::error_code ec;
    if (!fs::exists(directory, ec)) {
        fs::create_directories(directory, ec);
        std::printf("%s\n", ec ? ec.message().c_str() : "<nil>");
    }
    // The program-type piece is empty for "main", which leaves two underscores in a row, as in
    // "Agent_<date>__Info".
    std::string base = std::string(topic) + "_" + FormatLocalTime("%Y-%m-%d") + "_" +
                       (config::ProgramType() == "main" ? "" : config::ProgramType()) + "_" +
                       std::string(LevelWord(level));
    auto numbered = [&](int sequence) {
        return directory / (base + "." + std::to_string(sequence) + ".log");
    };
    // Searching downward finds the highest numbered file that exists, and only that file is
    // measured. If .3.log is the highest and is at or over the size limit, or its size cannot be
    // read, .4.log is returned. With .10.log full this gives .11.log.
    for (int sequence = kHighestMeasuredSequence; sequence >= 0; --sequence) {
        fs::path candidate = numbered(sequence);
        if (!FileExists(candidate)) continue;
        auto size = fs::file_size(candidate, ec);
        if (!ec && static_cast<long long>(size) < config::kLogSize) return candidate;
        return numbered(sequence + 1);
    }
    return numbered(0);
}

void WriteToFile(std::string_view topic, Level level, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    fs::path path = ChooseFile(topic, level);
    // The file is opened in append mode and closed for each line, so every call follows the choice
    // ChooseFile just made.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        std::printf("open %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

// The date piece of a log file name ("Topic_2024-05-06_mode_Level.N.log"); none for names of
// another shape, which the clean-up leaves alone.
std::optional<std::string> DatePiece(std::string path) {
    // Doubled backslashes are replaced first so they collapse to one slash, then single
    // backslashes and doubled slashes are replaced.
    for (std::string_view separator : {"\\\\", "\\", "//"}) {
        for (size_t at; (at = path.find(separator)) != std::string::npos;) {
            path.replace(at, separator.size(), "/");
        }
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string_view name = std::string_view(path).substr(slash + 1);
    size_t first = name.find('_');
    size_t second = first == std::string_view::npos ? first : name.find('_', first + 1);
    // The piece between the first and second underscore must be exactly 10 characters, which keeps
    // the fixed indexes in ParseDate in range.
    if (second == std::string_view::npos || second - first - 1 != 10) return std::nullopt;
    return std::string(name.substr(first + 1, 10));
}

// "2024-05-06" as midnight UTC of that day.
zuv::Result<std::chrono::sys_days> ParseDate(const std::string& date) {
    auto digits = [&](size_t from, size_t count) {
        unsigned value = 0;
        for (size_t i = from; i < from + count; ++i) {
            // A non-digit makes the field -1, which the check below rejects.
            if (date[i] < '0' || date[i] > '9') return -1;
            value = value * 10 + static_cast<unsigned>(date[i] - '0');
        }
        return static_cast<int>(value);
    };
    int year = digits(0, 4);
    int month = digits(5, 2);
    int day = digits(8, 2);
    std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                    std::chrono::day(day)};
    // ymd.ok() rejects impossible dates such as month 13 or day 31 in a 30-day month.
    if (date[4] != '-' || date[7] != '-' || year < 0 || month < 0 || day < 0 || !ymd.ok()) {
        return zuv::Error("parsing time \"" + date + "\": cannot parse as year-month-day");
    }
    return std::chrono::sys_days(ymd);
}

}  // namespace

void ClearFile() { ClearFile(std::chrono::system_clock::now()); }

void ClearFile(std::chrono::system_clock::time_point now) {
    for (const std::string& path : file::GetFiles(TraceDirectory().string()).paths) {
        std::optional<std::string> piece = DatePiece(path);
        if (!piece) continue;
        auto date = ParseDate(*piece);
        if (!date.ok()) {
            config::CheckErr(date.error());
            continue;
        }
        // The name's date counts as midnight UTC, so a file is removed once now is more than 48
        // hours past the start of that day.
        if (now - *date <= std::chrono::hours(48)) continue;
        std::error_code ec;
        fs::remove(path, ec);
        std::printf("%s\n", ec ? ec.message().c_str() : "<nil>");
    }
}

fs::path TraceDirectory() { return host::MapPath(kTraceDirectory); }

void Write(std::string_view topic, Level level, const SourceLocation& location,
           const std::string& arguments) {
    if (level > kLoggerLevel) return;
    std::string line = FormatLocalTime("%Y/%m/%d %H:%M:%S") + " " + LocationText(location) + " " +
                       arguments + "\n";
    // The lock covers the file choice and the append, so concurrent lines neither interleave nor
    // race on rotation.
    std::lock_guard lock(write_mutex);
    if (level != Level::Info) WriteToFile(topic, level, line);
    WriteToFile(topic, Level::Info, line);
}

}  // namespace zuvlog
