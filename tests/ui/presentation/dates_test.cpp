/*
 * Pins the texts that formatDate and formatRelative give for a moment, seen from a fixed "now" so
 * that no result depends on the real clock. Each test first puts an InZone in scope, because the
 * expected hours are local ones. The relative test leans on the date format: outside the range it
 * can put in words, the answer is a plain date.
 */
#include "ui/presentation/dates.h"

#include <gtest/gtest.h>

#include <cstring>

#include "in_zone.h"

namespace murafel {
namespace {

using testing::InZone;
using testing::kMadrid;
using testing::utc;

TEST(DatesTest, DateShowsTheYearOnlyWhenItIsNotTheCurrentOne) {
    InZone zone(kMadrid);
    const Time now = utc(2025, 6, 1, 12, 0);
    const std::vector<std::pair<Time, std::string>> cases{
        {utc(2025, 3, 5, 17, 7), "5 mar, 18:07"},
        {utc(2024, 3, 5, 17, 7), "5 mar 2024, 18:07"},
        {utc(2026, 1, 10, 8, 0), "10 ene 2026, 09:00"},
        // New Year's Eve in UTC is already the current year in Madrid.
        {utc(2024, 12, 31, 23, 30), "1 ene, 00:30"},
    };
    for (const auto& [t, expected] : cases) EXPECT_EQ(formatDate(t, now), expected);

    // "sept" has four letters, so the compared prefix is three characters for "15 " plus the
    // length of that month's own name.
    const char* months[] = {"ene", "feb", "mar",  "abr", "may", "jun",
                            "jul", "ago", "sept", "oct", "nov", "dic"};
    for (unsigned m = 1; m <= 12; ++m)
        EXPECT_EQ(
            formatDate(utc(2025, m, 15, 10, 0), now).substr(0, 3 + std::strlen(months[m - 1])),
            std::string("15 ") + months[m - 1]);
}

TEST(DatesTest, RelativeTimeRoundsDownAndFallsBackToTheDate) {
    InZone zone("UTC0");
    using namespace std::chrono;
    const Time now = utc(2025, 6, 10, 12, 0);
    // Units are cut, not rounded: one millisecond short of 7 days is still 6 d, and at exactly 7
    // days the date takes over.
    const std::vector<std::pair<Millis, std::string>> ago{
        {Millis{0}, "ahora mismo"},    {seconds{59} + Millis{999}, "ahora mismo"},
        {minutes{1}, "hace 1 min"},    {minutes{59} + seconds{59}, "hace 59 min"},
        {hours{1}, "hace 1 h"},        {hours{23} + minutes{59}, "hace 23 h"},
        {hours{24}, "hace 1 d"},       {days{7} - Millis{1}, "hace 6 d"},
        {days{7}, "3 jun, 12:00"},     {days{400}, "6 may 2024, 12:00"},
        {-Millis{1}, "10 jun, 12:00"},  // the future shows as a date
        {-days{2}, "12 jun, 12:00"},
    };
    for (const auto& [elapsed, expected] : ago) {
        SCOPED_TRACE(elapsed.count());
        EXPECT_EQ(formatRelative(now - elapsed, now), expected);
    }
    EXPECT_EQ(formatRelative("2025-06-10T11:30:00.000Z", now), "hace 30 min");
    // Text that does not parse as a date gives an empty string.
    EXPECT_EQ(formatRelative("ayer", now), "");
    EXPECT_EQ(formatRelative("", now), "");
}

}  // namespace
}  // namespace murafel
