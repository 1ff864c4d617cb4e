/*
 * Converts times to and from their stored text. Formatting splits an instant into a UTC date and a
 * time of day. Parsing checks the fixed first 19 characters, then walks the optional fraction and
 * the required zone with a moving position, and finally subtracts the offset to reach UTC.
 */
#include "model/time.h"

#include <cctype>
#include <cstdio>

namespace murafel {

Time nowTime() { return std::chrono::time_point_cast<Millis>(std::chrono::system_clock::now()); }

std::string formatIsoTime(Time t) {
    using namespace std::chrono;
    // Rounding down rather than towards zero keeps the time of day from going negative before
    // 1970: one millisecond before the epoch becomes 23:59:59.999 of the previous day.
    const auto days = floor<std::chrono::days>(t);
    const year_month_day ymd{days};
    const hh_mm_ss hms{t - days};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                  static_cast<int>(hms.subseconds().count()));
    return buffer;
}

namespace {

// Leaves `out` untouched on failure, whether the text is too short or a character is not a digit.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::optional<Time> parseIsoTime(std::string_view s) {
    using namespace std::chrono;
    int y, mo, d, h, mi, sec;
    // The length test comes before the direct indexing of separators, which would otherwise read
    // past the end of short text.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) ||
        s[7] != '-' || !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
        !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
        !digits(s, 17, 2, sec))
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // The calendar check refuses dates such as 30 February. Second 60 is accepted, and the
    // addition below carries it into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
    std::size_t pos = 19;
    int millis = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        // The first digit is worth 100 ms, so ".5" gives 500. From the fourth digit on the scale
        // is 0, so ".1239" is cut to 123 rather than rounded.
        int scale = 100;
        std::size_t start = pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            millis += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    minutes offset{0};
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos] == '-' ? -1 : 1;
        int oh, om = 0;
        if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
        pos += 3;
        // The colon and the minutes are both optional: +05:30, +0530 and +05 are all read.
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (pos < s.size()) {
            if (!digits(s, pos, 2, om)) return std::nullopt;
            pos += 2;
        }
        offset = minutes{sign * (oh * 60 + om)};
    } else {
        // Text without a zone is refused rather than assumed to be UTC.
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    Time t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} + Millis{millis};
    // Local time runs ahead of UTC by the offset, so 12:00+02:00 becomes 10:00Z.
    return t - offset;
}

}  // namespace murafel
