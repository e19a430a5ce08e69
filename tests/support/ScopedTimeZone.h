#pragma once
// Pins the process time zone for one test (a POSIX rule, so no zone database is needed) and
// puts the old one back.
#include <ctime>

#include "support/ScopedEnv.h"

namespace hearth::testing {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* rule) : _zone("TZ", rule) { tzset(); }
    ~ScopedTimeZone() {
        _zone.Restore();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static constexpr const char* UTC = "UTC0";

private:
    ScopedEnv _zone;
};

}  // namespace hearth::testing
