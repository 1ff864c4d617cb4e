#pragma once

// Small helpers shared by the model tests.

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "model/json.h"
#include "model/project.h"
#include "model/time.h"

namespace murafel::testing {

// A UTC time with millisecond precision.
inline Time utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                int second = 0, int millis = 0) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} +
           seconds{second} + milliseconds{millis};
}

// The keys of a JSON object in the order they were written.
inline std::vector<std::string> keysOf(const Json& json) {
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    return keys;
}

inline bool isIdText(const std::string& id) {
    if (id.size() != 16) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Options of a new project created at a fixed time.
inline NewProjectOptions createdAt(Time now, std::optional<std::string> name = std::nullopt) {
    NewProjectOptions options;
    options.now = now;
    options.name = std::move(name);
    return options;
}

}  // namespace murafel::testing

// Readable failure messages: records print as their stored form, enumerations by name.
namespace murafel {

inline void PrintTo(const Project& value, std::ostream* os) { *os << dumpCompact(toJson(value)); }
inline void PrintTo(const Element& value, std::ostream* os) { *os << dumpCompact(toJson(value)); }
inline void PrintTo(const Artboard& value, std::ostream* os) { *os << dumpCompact(toJson(value)); }
inline void PrintTo(const Background& value, std::ostream* os) {
    *os << dumpCompact(toJson(value));
}
inline void PrintTo(const Box& value, std::ostream* os) { *os << dumpCompact(toJson(value)); }
inline void PrintTo(const StorageLocation& value, std::ostream* os) {
    *os << dumpCompact(toJson(value));
}
template <class E>
requires requires { EnumNames<E>::table; }
void PrintTo(const E& value, std::ostream* os) { *os << toString(value); }

}  // namespace murafel
