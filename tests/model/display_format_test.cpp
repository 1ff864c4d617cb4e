/*
 * Checks the texts shown for clock times and byte counts. Times are built in UTC and formatted
 * under a fixed zone with summer time, so the result does not depend on the machine.
 */
#include "model/display_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "in_zone.h"

namespace murafel {
namespace {

using testing::InZone;
using testing::kMadrid;
using testing::utc;

TEST(DisplayFormatTest, TimeOfDayIsLocal24Hour) {
    InZone zone(kMadrid);
    EXPECT_EQ(formatTimeOfDay(utc(2024, 3, 5, 17, 7)), "18:07");          // winter, +1
    EXPECT_EQ(formatTimeOfDay(utc(2024, 7, 5, 7, 5, 59, 999)), "09:05");  // summer, +2
    EXPECT_EQ(formatTimeOfDay(utc(2024, 7, 5, 22, 0)), "00:00");
}

TEST(DisplayFormatTest, ByteSizes) {
    const double inf = std::numeric_limits<double>::infinity();
    // The unit is chosen before rounding: 1048575 bytes is still under 1 MB, and 1023.999 KB
    // rounds to "1024,0 KB".
    const std::vector<std::pair<double, std::string>> cases{
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1,0 KB"},
        {1536, "1,5 KB"},
        {1024 * 1024 - 1, "1024,0 KB"},
        {1.5 * 1024 * 1024, "1,5 MB"},
        {3.25 * 1024 * 1024 * 1024, "3,3 GB"},
        {2048.0 * 1024 * 1024 * 1024, "2048,0 GB"},  // no unit above GB
        {-1, ""},
        {inf, ""},
        {std::nan(""), ""},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(formatByteSize(bytes), expected) << bytes;
}

}  // namespace
}  // namespace murafel
