#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chimney {

// A signed duration counted in ticks of 100 nanoseconds. Arithmetic saturates at the ends of the
// 64-bit range instead of wrapping.
class TimeSpan {
public:
    static constexpr std::int64_t TICKS_PER_MILLISECOND = 10'000;
    static constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
    static constexpr std::int64_t TICKS_PER_MINUTE = 60 * TICKS_PER_SECOND;
    static constexpr std::int64_t TICKS_PER_HOUR = 60 * TICKS_PER_MINUTE;
    static constexpr std::int64_t TICKS_PER_DAY = 24 * TICKS_PER_HOUR;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(std::int64_t ticks) : _ticks(ticks) {}
    // Days, hours, minutes, seconds and an optional fraction in ticks; out-of-range sums saturate.
    static TimeSpan FromParts(std::int64_t days, std::int64_t hours, std::int64_t minutes,
                              std::int64_t seconds, std::int64_t ticks = 0);

    static constexpr TimeSpan FromTicks(std::int64_t ticks) { return TimeSpan(ticks); }
    static TimeSpan FromDays(double days);
    static TimeSpan FromHours(double hours);
    static TimeSpan FromMinutes(double minutes);
    static TimeSpan FromSeconds(double seconds);
    static TimeSpan FromMilliseconds(double milliseconds);
    static constexpr TimeSpan Zero() { return TimeSpan(0); }
    static constexpr TimeSpan MinValue() { return TimeSpan(INT64_MIN); }
    static constexpr TimeSpan MaxValue() { return TimeSpan(INT64_MAX); }

    constexpr std::int64_t Ticks() const { return _ticks; }
    // Components, each carrying the sign of the span (as in -1.02:03:04 → Days -1, Hours -2).
    constexpr std::int64_t Days() const { return _ticks / TICKS_PER_DAY; }
    constexpr int Hours() const { return static_cast<int>((_ticks / TICKS_PER_HOUR) % 24); }
    constexpr int Minutes() const { return static_cast<int>((_ticks / TICKS_PER_MINUTE) % 60); }
    constexpr int Seconds() const { return static_cast<int>((_ticks / TICKS_PER_SECOND) % 60); }
    constexpr int Milliseconds() const {
        return static_cast<int>((_ticks / TICKS_PER_MILLISECOND) % 1000);
    }
    double TotalDays() const { return static_cast<double>(_ticks) / TICKS_PER_DAY; }
    double TotalHours() const { return static_cast<double>(_ticks) / TICKS_PER_HOUR; }
    double TotalMinutes() const { return static_cast<double>(_ticks) / TICKS_PER_MINUTE; }
    double TotalSeconds() const { return static_cast<double>(_ticks) / TICKS_PER_SECOND; }
    double TotalMilliseconds() const { return static_cast<double>(_ticks) / TICKS_PER_MILLISECOND; }

    TimeSpan operator-() const;
    TimeSpan operator+(TimeSpan other) const;
    TimeSpan operator-(TimeSpan other) const;
    TimeSpan& operator+=(TimeSpan other) { return *this = *this + other; }
    TimeSpan& operator-=(TimeSpan other) { return *this = *this - other; }
    constexpr auto operator<=>(const TimeSpan&) const = default;

    // The constant text: [-][d.]hh:mm:ss[.fffffff] (days only when there is at least one, the
    // seven fraction digits only when the fraction is not zero). Independent of the locale.
    std::string ToString() const;

    // Parses [-]d or [-][d.]hh:mm[:ss[.f]] with 1 to 7 fraction digits, hours 0-23, minutes and
    // seconds 0-59; no blanks. Anything else, or a span outside the 64-bit range, gives nothing.
    static std::optional<TimeSpan> Parse(std::string_view text);

private:
    std::int64_t _ticks = 0;
};

} // namespace chimney
