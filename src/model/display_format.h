#pragma once

// Sizes and clock times as every Spanish text of the system writes them: error messages, the
// labels it stores, the command line and the screens ("es-ES" style, the local time zone).

#include <string>

#include "model/time.h"

namespace murafel {

// A moment's calendar date and clock time in the local time zone.
struct LocalDateTime {
    int year = 0;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
};
LocalDateTime localDateTime(Time t);

// "18:07": 24-hour, two digits each.
std::string formatTimeOfDay(Time t);
// "1023 B", "1,5 KB", "2,0 MB"; a negative or non-finite size gives an empty text.
std::string formatByteSize(double bytes);

}  // namespace murafel
