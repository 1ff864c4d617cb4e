/*
 * Words moments in Spanish. The overload for stored text parses it and passes the moment to the
 * relative form, which in turn hands anything it can't express as a recent age to the dated form.
 */
#include "ui/presentation/dates.h"

#include <array>

#include "model/display_format.h"

namespace murafel {

namespace {

// As "es-ES" abbreviates them in dates; September is "sept", not "sep".
constexpr std::array<const char*, 12> kMonths = {"ene", "feb", "mar",  "abr", "may", "jun",
                                                 "jul", "ago", "sept", "oct", "nov", "dic"};

}  // namespace

std::string formatDate(Time t, Time now) {
    const LocalDateTime local = localDateTime(t);
    // Months count from 1 and the table from 0; at() throws for an index outside the table.
    std::string text = std::to_string(local.day) + " " + kMonths.at(local.month - 1);
    if (local.year != localDateTime(now).year) text += " " + std::to_string(local.year);
    return text + ", " + formatTimeOfDay(t);
}

std::string formatRelative(Time t, Time now) {
    using namespace std::chrono;
    const auto elapsed = now - t;
    // Future moments and ages of 7 days or more leave here, so each test below needs only an upper
    // bound: 90 minutes passes the hour test by and gives "hace 1 h".
    if (elapsed < milliseconds::zero() || elapsed >= days{7}) return formatDate(t, now);
    if (elapsed < minutes{1}) return "ahora mismo";
    if (elapsed < hours{1})
        return "hace " + std::to_string(floor<minutes>(elapsed).count()) + " min";
    if (elapsed < days{1}) return "hace " + std::to_string(floor<hours>(elapsed).count()) + " h";
    return "hace " + std::to_string(floor<days>(elapsed).count()) + " d";
}

std::string formatRelative(std::string_view isoTime, Time now) {
    const auto t = parseIsoTime(isoTime);
    return t ? formatRelative(*t, now) : std::string();
}

}  // namespace murafel
