#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace murafel {

// Every stored time has millisecond precision; keeping that precision in memory makes a time
// written and read back equal.
using Time = std::chrono::sys_time<std::chrono::milliseconds>;
using Millis = std::chrono::milliseconds;

Time nowTime();

// ISO-8601 UTC with milliseconds and a trailing Z, e.g. 2024-05-01T10:20:30.000Z.
std::string formatIsoTime(Time t);

// Reads the stored form, tolerating a missing fraction, fewer or more fraction digits and a
// numeric offset instead of Z. Returns nothing for text that is not such a time.
std::optional<Time> parseIsoTime(std::string_view text);

}  // namespace murafel
