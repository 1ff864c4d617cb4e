/*
 * Turns time points and byte counts into short Spanish texts. Dates are built from local calendar
 * fields, while ages are worked out on raw durations and fall back to the date form outside their
 * range. The present is handed in by the caller; no function here reads the clock.
 */
#include "storage/display_format.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace murafel {

namespace {

// As "es-ES" abbreviates them in dates; September is "sept", not "sep".
constexpr std::array<const char*, 12> kMonths = {"ene", "feb", "mar", "abr", "may", "jun",
                                                 "jul", "ago", "sept", "oct", "nov", "dic"};

std::tm localParts(Time t) {
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &seconds);
#else
    localtime_r(&seconds, &parts);
#endif
    return parts;
}

std::string timeOfDay(const std::tm& parts) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", parts.tm_hour, parts.tm_min);
    return text;
}

}  // namespace

std::string formatTimeOfDay(Time t) { return timeOfDay(localParts(t)); }

std::string formatDate(Time t, Time now) {
    const std::tm parts = localParts(t);
    std::string text = std::to_string(parts.tm_mday) + " " + kMonths.at(parts.tm_mon);
    // Both years are taken in local time, so around New Year the comparison follows the local
    // calendar. tm_year counts from 1900: 124 prints as 2024.
    if (parts.tm_year != localParts(now).tm_year) text += " " + std::to_string(parts.tm_year + 1900);
    return text + ", " + timeOfDay(parts);
}

std::string formatRelative(Time t, Time now) {
    using namespace std::chrono;
    const auto elapsed = now - t;
    // Past this line elapsed lies in [0, 7 days), so each test below needs only its upper bound:
    // 90 minutes first passes the one for a day and floors to "hace 1 h".
    if (elapsed < milliseconds::zero() || elapsed >= days{7}) return formatDate(t, now);
    if (elapsed < minutes{1}) return "ahora mismo";
    if (elapsed < hours{1}) return "hace " + std::to_string(floor<minutes>(elapsed).count()) + " min";
    if (elapsed < days{1}) return "hace " + std::to_string(floor<hours>(elapsed).count()) + " h";
    return "hace " + std::to_string(floor<days>(elapsed).count()) + " d";
}

std::string formatRelative(std::string_view isoTime, Time now) {
    const auto t = parseIsoTime(isoTime);
    return t ? formatRelative(*t, now) : std::string();
}

std::string formatByteSize(double bytes) {
    if (!std::isfinite(bytes) || bytes < 0) return {};
    constexpr std::array<const char*, 4> kUnits = {"B", "KB", "MB", "GB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < kUnits.size()) {
        bytes /= 1024;
        ++unit;
    }
    // Halves round up, as the interface's number formatting does (3,25 → "3,3"), rather than
    // to even as printf would.
    if (unit == 0) return std::to_string(std::llround(bytes)) + " B";
    // Whole tenths let division and remainder give the digits on either side of the comma: 3328
    // bytes is 3.25 KB, 32.5 rounds to 33, and the text is "3,3 KB".
    const long long tenths = std::llround(bytes * 10);
    const std::string text = std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
    return text + " " + kUnits[unit];
}

}  // namespace murafel
