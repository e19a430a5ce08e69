#pragma once

#include "persistence/TimeSpan.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chimney {

enum class EDateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

enum class EDayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

// A calendar date and time of day in the proleptic Gregorian calendar, years 1 to 9999, counted
// in ticks of 100 nanoseconds since 0001-01-01T00:00:00, with a kind that says how to read it.
// A local value holds the wall-clock time of the system's time zone; its offset is looked up in
// that zone when it is written as text or converted. Equality and order compare the ticks
// alone, whatever the kinds.
class DateTime {
public:
    static constexpr std::int64_t MIN_TICKS = 0;
    static constexpr std::int64_t MAX_TICKS = 3'155'378'975'999'999'999; // 9999-12-31T23:59:59.9999999
    static constexpr std::int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;

    constexpr DateTime() = default;
    // Ticks outside the valid range are clamped to its ends.
    explicit DateTime(std::int64_t ticks, EDateTimeKind kind = EDateTimeKind::Unspecified);

    // A date and time from its parts; nothing when a part is out of its range (month 1-12, a day
    // that the month has, hour 0-23, minute and second 0-59, fraction 0-9999999 ticks).
    static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0,
                                             int minute = 0, int second = 0,
                                             std::int64_t fractionTicks = 0,
                                             EDateTimeKind kind = EDateTimeKind::Unspecified);
    static DateTime UtcNow();
    static DateTime Now();   // local kind
    static DateTime Today(); // local kind, midnight
    static constexpr DateTime MinValue() { return DateTime(); }
    static DateTime MaxValue() { return DateTime(MAX_TICKS); }
    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    constexpr std::int64_t Ticks() const { return _ticks; }
    constexpr EDateTimeKind Kind() const { return _kind; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    EDayOfWeek DayOfWeek() const;
    int DayOfYear() const;
    DateTime Date() const; // midnight of the same day, same kind
    TimeSpan TimeOfDay() const;

    // Kind conversions through the system's time zone. An unspecified value counts as local
    // for ToUniversalTime and as UTC for ToLocalTime.
    DateTime ToUniversalTime() const;
    DateTime ToLocalTime() const;
    // The offset from UTC that this value's text carries: zero for UTC and unspecified values,
    // the system zone's offset at that wall-clock time for local ones.
    TimeSpan UtcOffset() const;

    DateTime Add(TimeSpan span) const; // clamped to the valid range, same kind
    DateTime AddDays(double days) const { return Add(TimeSpan::FromDays(days)); }
    DateTime AddHours(double hours) const { return Add(TimeSpan::FromHours(hours)); }
    DateTime AddMinutes(double minutes) const { return Add(TimeSpan::FromMinutes(minutes)); }
    DateTime AddSeconds(double seconds) const { return Add(TimeSpan::FromSeconds(seconds)); }
    DateTime operator+(TimeSpan span) const { return Add(span); }
    DateTime operator-(TimeSpan span) const { return Add(-span); }
    TimeSpan operator-(const DateTime& other) const { return TimeSpan(_ticks - other._ticks); }

    constexpr bool operator==(const DateTime& other) const { return _ticks == other._ticks; }
    constexpr std::strong_ordering operator<=>(const DateTime& other) const {
        return _ticks <=> other._ticks;
    }

    // Round-trip text: yyyy-MM-ddTHH:mm:ss.fffffff with always seven fraction digits, then "Z"
    // (UTC), the offset as +hh:mm or -hh:mm (local) or nothing (unspecified).
    std::string ToRoundTripString() const;
    // The same with the fraction's trailing zeros removed (no point when it is zero).
    std::string ToIsoString() const;

    // Strict parse of the round-trip text (exactly seven fraction digits). "Z" gives UTC, an
    // offset gives the same instant as a local value of the system zone, no suffix gives an
    // unspecified value. Any other text, or a value outside the range, gives nothing.
    static std::optional<DateTime> ParseRoundTrip(std::string_view text);
    // As ParseRoundTrip, but the fraction may have 1 to 7 digits or be left out with its point.
    static std::optional<DateTime> ParseIso(std::string_view text);

private:
    std::int64_t _ticks = 0;
    EDateTimeKind _kind = EDateTimeKind::Unspecified;
};

} // namespace chimney
