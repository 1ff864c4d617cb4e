#pragma once

// Runs a test in a fixed time zone, given as a POSIX rule so no zone database is needed, and puts
// the process's zone back afterwards.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "model/time.h"

namespace murafel::testing {

class InZone {
  public:
    explicit InZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

inline constexpr const char* kMadrid = "CET-1CEST,M3.5.0,M10.5.0/3";

inline Time utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0, int ms = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

}  // namespace murafel::testing
