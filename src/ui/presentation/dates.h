#pragma once

// Moments as the project lists show them: dates, and how long ago. Functions that depend on the
// present take `now`, so that results are reproducible.

#include <string>
#include <string_view>

#include "model/time.h"

namespace murafel {

// "5 mar, 18:07"; "5 mar 2024, 18:07" when the year is not the current one.
std::string formatDate(Time t, Time now);
// "ahora mismo", "hace {n} min", "hace {n} h", "hace {n} d" (rounded down) for a past moment
// under 7 days; otherwise, and for any future moment, the date form.
std::string formatRelative(Time t, Time now);
// The same for a stored time; an unreadable one gives an empty text.
std::string formatRelative(std::string_view isoTime, Time now);

}  // namespace murafel
