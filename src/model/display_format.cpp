/*
 * Turns a moment into local calendar fields and clock text, and a byte count into a short size
 * with a decimal comma. formatTimeOfDay takes its fields from localDateTime, so both share one
 * time zone conversion.
 */
#include "model/display_format.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace murafel {

LocalDateTime localDateTime(Time t) {
    // Floor rather than truncation, so a fractional moment before the epoch goes to the earlier
    // second.
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

std::string formatTimeOfDay(Time t) {
    const LocalDateTime local = localDateTime(t);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.hour, local.minute);
    return text;
}

std::string formatByteSize(double bytes) {
    if (!std::isfinite(bytes) || bytes < 0) return {};
    constexpr std::array<const char*, 4> kUnits = {"B", "KB", "MB", "GB"};
    std::size_t unit = 0;
    // The second condition stops at the last unit, so 5 × 1024^4 bytes come out as "5120,0 GB".
    while (bytes >= 1024 && unit + 1 < kUnits.size()) {
        bytes /= 1024;
        ++unit;
    }
    // Halves round up, as the interface's number formatting does (3,25 → "3,3"), rather than
    // to even as printf would.
    if (unit == 0) return std::to_string(std::llround(bytes)) + " B";
    // Works in whole tenths: 3328 bytes are 3.25 KB, 32.5 rounds to 33 and gives "3,3 KB".
    const long long tenths = std::llround(bytes * 10);
    const std::string text = std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
    return text + " " + kUnits[unit];
}

}  // namespace murafel
