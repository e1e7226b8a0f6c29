/*
 * Formats a system_clock time with strftime after splitting it into local or UTC calendar parts
 * with the reentrant localtime_r and gmtime_r.
 */
#include "core/timetext.h"

#include <ctime>

namespace timetext {

namespace {

std::string Format(const std::tm& parts, const char* format) {
    char buffer[64];
    // strftime returns 0 when the result would not fit in 64 bytes, which yields an empty string.
    size_t length = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, length);
}

}  // namespace

std::string Local(std::chrono::system_clock::time_point time, const char* format) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return Format(parts, format);
}

std::string Utc(std::chrono::system_clock::time_point time, const char* format) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return Format(parts, format);
}

}  // namespace timetext
