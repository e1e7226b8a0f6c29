/*
 * Converts points in time to and from the stores' text form. TimeText writes local time to the
 * second through timetext::Local, then adds a trimmed fraction and the zone offset with a colon.
 * ParseTimeText reads that form field by field with Digits and Literal, which share one cursor
 * that each moves only on success, and subtracts the offset to reach a UTC time point.
 */
#include "dao/time_text.h"

#include <charconv>
#include <cstdio>

#include "core/timetext.h"

namespace dao {

namespace {

using std::chrono::system_clock;

// Reads exactly `width` decimal digits at `at`, moving past them.
bool Digits(std::string_view text, size_t& at, size_t width, int& value) {
    // Checked first so the read never runs past the text; a field cut short fails instead of
    // yielding fewer digits.
    if (at + width > text.size()) return false;
    const char* begin = text.data() + at;
    auto [end, ec] = std::from_chars(begin, begin + width, value);
    // from_chars takes a leading minus sign, so signs are refused here; an end short of the width
    // means a non-digit came early, as in "2024-5-06", whose month reads one digit.
    if (ec != std::errc() || end != begin + width || *begin == '+' || *begin == '-') return false;
    at += width;
    return true;
}

bool Literal(std::string_view text, size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

}  // namespace

std::string TimeText(system_clock::time_point time) {
    auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(time - seconds).count();
    std::string out = timetext::Local(seconds, "%Y-%m-%d %H:%M:%S");
    if (nanoseconds != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanoseconds));
        // The fraction is padded to nine digits and cut after its last non-zero one: 123400000 ns
        // prints ".123400000" and keeps ".1234".
        out.append(fraction, std::string_view(fraction).find_last_not_of('0') + 1);
    }
    // strftime writes the offset as +hhmm.
    std::string offset = timetext::Local(seconds, "%z");
    // Position 3 follows the sign and two hour digits, so "+0800" becomes "+08:00".
    return out + offset.insert(3, ":");
}

zuv::Result<system_clock::time_point> ParseTimeText(std::string_view text) {
    const zuv::Error unreadable("unreadable time: " + std::string(text));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    size_t at = 0;
    if (!Digits(text, at, 4, year) || !Literal(text, at, '-') || !Digits(text, at, 2, month) ||
        !Literal(text, at, '-') || !Digits(text, at, 2, day) || !Literal(text, at, ' ') ||
        !Digits(text, at, 2, hour) || !Literal(text, at, ':') || !Digits(text, at, 2, minute) ||
        !Literal(text, at, ':') || !Digits(text, at, 2, second)) {
        return unreadable;
    }
    std::chrono::nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        size_t digits = 0;
        long long nanos = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
            nanos = nanos * 10 + (text[at] - '0');
        }
        if (digits == 0 || digits > 9) return unreadable;
        // Scales the digits read to nanoseconds: ".1234" reads 1234 and becomes 123400000.
        for (size_t k = digits; k < 9; ++k) nanos *= 10;
        fraction = std::chrono::nanoseconds(nanos);
    }
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return unreadable;
    int sign = text[at++] == '-' ? -1 : 1;
    int offset_hours = 0, offset_minutes = 0;
    if (!Digits(text, at, 2, offset_hours) || !Literal(text, at, ':') ||
        !Digits(text, at, 2, offset_minutes) || at != text.size()) {
        return unreadable;
    }
    std::chrono::year_month_day date{std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    // A second of 60 is let through and adds a whole minute, so 23:59:60 lands on the next day's
    // midnight.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return unreadable;
    auto offset = std::chrono::minutes(sign * (offset_hours * 60 + offset_minutes));
    auto clock_time =
        std::chrono::hours(hour) + std::chrono::minutes(minute) + std::chrono::seconds(second);
    // Subtracting the offset gives UTC: "2024-05-06 07:08:09+08:00" is 2024-05-05 23:08:09 UTC.
    // The cast to the clock's own tick truncates anything finer than that tick.
    return std::chrono::time_point_cast<system_clock::duration>(std::chrono::sys_days(date) +
                                                                clock_time + fraction - offset);
}

}  // namespace dao
