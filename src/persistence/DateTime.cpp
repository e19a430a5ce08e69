/*
 * Turns calendar dates into one count of 100-nanosecond ticks and back, and builds zone conversion
 * and text on that count. FromParts and Parse reach ticks through DaysFromCivil; the date getters
 * and Format come back through CivilFromDays. The constructor clamps ticks to the valid range, and
 * the plain divisions and remainders rely on them not being negative. A local value stores
 * wall-clock ticks without an offset, so ToUniversalTime and UtcOffset look it up in the system
 * zone on each call.
 */
#include "persistence/DateTime.h"
#include "persistence/Digits.h"

#include <chrono>
#include <ctime>

namespace chimney {
namespace {

constexpr std::int64_t TICKS_PER_DAY = TimeSpan::TICKS_PER_DAY;
constexpr std::int64_t TICKS_PER_SECOND = TimeSpan::TICKS_PER_SECOND;
constexpr std::int64_t DAYS_TO_UNIX_EPOCH = 719'162; // 0001-01-01 to 1970-01-01

std::int64_t Clamp(std::int64_t ticks) {
    if (ticks < DateTime::MIN_TICKS) {
        return DateTime::MIN_TICKS;
    }
    if (ticks > DateTime::MAX_TICKS) {
        return DateTime::MAX_TICKS;
    }
    return ticks;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369 and doy 306; doe is then
    // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int Year;
    int Month;
    int Day;
};

Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take the leap days out of doe before the division by 365. For doe 1460, the
    // leap day that ends the fourth year, 1459 / 365 gives 3, where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March as 0, so 10 and 11 are January and February, which the return
    // moves into the next calendar year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

Civil CivilOf(std::int64_t ticks) { return CivilFromDays(ticks / TICKS_PER_DAY - DAYS_TO_UNIX_EPOCH); }

// Offset in ticks of the system zone at a UTC instant.
std::int64_t OffsetAtUtc(std::int64_t utcTicks) {
    const std::int64_t unixTicks = utcTicks - DateTime::UNIX_EPOCH_TICKS;
    std::int64_t seconds = unixTicks / TICKS_PER_SECOND;
    // Division truncates towards zero, so an instant before 1970 with part of a second is moved
    // down to the second it lies in: -1 tick gives second -1, not 0.
    if (unixTicks % TICKS_PER_SECOND < 0) {
        --seconds;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A failed lookup counts as an offset of zero, as if the zone were UTC.
    if (localtime_r(&time, &local) == nullptr) {
        return 0;
    }
    return static_cast<std::int64_t>(local.tm_gmtoff) * TICKS_PER_SECOND;
}

// Offset in ticks of the system zone at a local wall-clock time (the later offset in a gap).
std::int64_t OffsetAtLocal(std::int64_t localTicks) {
    // The offset depends on the UTC instant, which is not known yet, so the wall time is first
    // looked up as if it were UTC and then corrected. In a zone going from +1 to +2 at 01:00 UTC,
    // 01:30 local gives a guess of +2, then +1 at 23:30 UTC the day before, and the last lookup at
    // 00:30 UTC confirms +1.
    const std::int64_t guess = OffsetAtUtc(localTicks);
    const std::int64_t second = OffsetAtUtc(localTicks - guess);
    if (second == guess) {
        return guess;
    }
    return OffsetAtUtc(localTicks - second);
}


std::string Format(const DateTime& value, bool fullFraction) {
    const std::int64_t ticks = value.Ticks();
    const Civil civil = CivilOf(ticks);
    std::int64_t rest = ticks % TICKS_PER_DAY;
    std::string out;
    // The longest text has 33 characters: 19 up to the seconds, 8 for the fraction and 6 for an
    // offset.
    out.reserve(33);
    digits::Append(out, static_cast<std::uint64_t>(civil.Year), 4);
    out.push_back('-');
    digits::Append(out, static_cast<std::uint64_t>(civil.Month), 2);
    out.push_back('-');
    digits::Append(out, static_cast<std::uint64_t>(civil.Day), 2);
    out.push_back('T');
    digits::Append(out, static_cast<std::uint64_t>(rest / TimeSpan::TICKS_PER_HOUR), 2);
    rest %= TimeSpan::TICKS_PER_HOUR;
    out.push_back(':');
    digits::Append(out, static_cast<std::uint64_t>(rest / TimeSpan::TICKS_PER_MINUTE), 2);
    rest %= TimeSpan::TICKS_PER_MINUTE;
    out.push_back(':');
    digits::Append(out, static_cast<std::uint64_t>(rest / TICKS_PER_SECOND), 2);
    std::int64_t fraction = rest % TICKS_PER_SECOND;
    if (fullFraction) {
        out.push_back('.');
        digits::Append(out, static_cast<std::uint64_t>(fraction), 7);
    } else if (fraction != 0) {
        // Each dropped zero narrows the width too, so zeros right after the point survive: 500000
        // ticks become 5 with width 2, written as .05. A zero fraction must not get here, as the
        // loop would not end.
        int width = 7;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        out.push_back('.');
        digits::Append(out, static_cast<std::uint64_t>(fraction), width);
    }
    switch (value.Kind()) {
    case EDateTimeKind::Utc:
        out.push_back('Z');
        break;
    case EDateTimeKind::Local: {
        std::int64_t minutes = value.UtcOffset().Ticks() / TimeSpan::TICKS_PER_MINUTE;
        // The sign is written on its own because the digits are appended unsigned, and an offset
        // under an hour has 0 hours that could not carry it. An offset of -210 minutes becomes
        // -03:30.
        out.push_back(minutes < 0 ? '-' : '+');
        if (minutes < 0) {
            minutes = -minutes;
        }
        digits::Append(out, static_cast<std::uint64_t>(minutes / 60), 2);
        out.push_back(':');
        digits::Append(out, static_cast<std::uint64_t>(minutes % 60), 2);
        break;
    }
    case EDateTimeKind::Unspecified:
        break;
    }
    return out;
}

// Reads exactly `digits` decimal digits, with no sign or space allowed. pos moves only on success,
// but value may hold a partial number after a failure.
bool ReadFixed(std::string_view text, std::size_t& pos, int digits, int& value) {
    if (pos + static_cast<std::size_t>(digits) > text.size()) {
        return false;
    }
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(digits);
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

std::optional<DateTime> Parse(std::string_view text, bool strictFraction) {
    std::size_t pos = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The chain reads left to right and stops at the first mismatch. Only the shape is checked
    // here: month 13 passes and is refused by FromParts below.
    if (!ReadFixed(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadFixed(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadFixed(text, pos, 2, day) || !Expect(text, pos, 'T') ||
        !ReadFixed(text, pos, 2, hour) || !Expect(text, pos, ':') ||
        !ReadFixed(text, pos, 2, minute) || !Expect(text, pos, ':') ||
        !ReadFixed(text, pos, 2, second)) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    if (Expect(text, pos, '.')) {
        int digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (digits == 7) {
                return std::nullopt;
            }
            fraction = fraction * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0 || (strictFraction && digits != 7)) {
            return std::nullopt;
        }
        // Scales a short fraction to ticks: .25 is read as 25 and becomes 2500000.
        for (int i = digits; i < 7; ++i) {
            fraction *= 10;
        }
    } else if (strictFraction) {
        return std::nullopt;
    }
    const std::optional<DateTime> wall =
        DateTime::FromParts(year, month, day, hour, minute, second, fraction);
    if (!wall) {
        return std::nullopt;
    }
    if (pos == text.size()) {
        return wall;
    }
    if (text[pos] == 'Z') {
        if (pos + 1 != text.size()) {
            return std::nullopt;
        }
        return DateTime(wall->Ticks(), EDateTimeKind::Utc);
    }
    if (text[pos] != '+' && text[pos] != '-') {
        return std::nullopt;
    }
    const bool negative = text[pos] == '-';
    ++pos;
    int offsetHours = 0;
    int offsetMinutes = 0;
    if (!ReadFixed(text, pos, 2, offsetHours) || !Expect(text, pos, ':') ||
        !ReadFixed(text, pos, 2, offsetMinutes) || pos != text.size()) {
        return std::nullopt;
    }
    if (offsetHours > 14 || offsetMinutes > 59 || (offsetHours == 14 && offsetMinutes != 0)) {
        return std::nullopt;
    }
    std::int64_t offset = (offsetHours * 60LL + offsetMinutes) * TimeSpan::TICKS_PER_MINUTE;
    if (negative) {
        offset = -offset;
    }
    // A zone ahead of UTC shows a later wall time, so the offset is subtracted: 12:00+02:00 is
    // 10:00 UTC. The range is tested before the value is built, because the constructor would
    // clamp 0001-01-01T00:30:00+01:00 to the first instant instead of refusing it.
    const std::int64_t utc = wall->Ticks() - offset;
    if (utc < DateTime::MIN_TICKS || utc > DateTime::MAX_TICKS) {
        return std::nullopt;
    }
    return DateTime(utc, EDateTimeKind::Utc).ToLocalTime();
}

} // namespace

DateTime::DateTime(std::int64_t ticks, EDateTimeKind kind) : _ticks(Clamp(ticks)), _kind(kind) {}

bool DateTime::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DateTime::DaysInMonth(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute,
                                            int second, std::int64_t fractionTicks,
                                            EDateTimeKind kind) {
    // 29 February 2023 is refused here, as DaysInMonth gives 28. After these tests the casts to
    // unsigned cannot wrap.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || fractionTicks < 0 || fractionTicks >= TICKS_PER_SECOND) {
        return std::nullopt;
    }
    // For 1970-01-01 this is 0 + 719162 days, which times TICKS_PER_DAY equals UNIX_EPOCH_TICKS.
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day)) +
                              DAYS_TO_UNIX_EPOCH;
    const std::int64_t ticks = days * TICKS_PER_DAY + hour * TimeSpan::TICKS_PER_HOUR +
                               minute * TimeSpan::TICKS_PER_MINUTE + second * TICKS_PER_SECOND +
                               fractionTicks;
    return DateTime(ticks, kind);
}

DateTime DateTime::UtcNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(sinceEpoch).count();
    return DateTime(ticks + UNIX_EPOCH_TICKS, EDateTimeKind::Utc);
}

DateTime DateTime::Now() { return UtcNow().ToLocalTime(); }

DateTime DateTime::Today() { return Now().Date(); }

int DateTime::Year() const { return CivilOf(_ticks).Year; }
int DateTime::Month() const { return CivilOf(_ticks).Month; }
int DateTime::Day() const { return CivilOf(_ticks).Day; }
int DateTime::Hour() const { return static_cast<int>(_ticks / TimeSpan::TICKS_PER_HOUR % 24); }
int DateTime::Minute() const { return static_cast<int>(_ticks / TimeSpan::TICKS_PER_MINUTE % 60); }
int DateTime::Second() const { return static_cast<int>(_ticks / TICKS_PER_SECOND % 60); }
int DateTime::Millisecond() const {
    return static_cast<int>(_ticks / TimeSpan::TICKS_PER_MILLISECOND % 1000);
}

// Day 0 must give Monday, which is 1, hence the added day: 1970-01-01 is day 719162, and 719163 %
// 7 gives 4, Thursday.
EDayOfWeek DateTime::DayOfWeek() const {
    // 0001-01-01 was a Monday.
    return static_cast<EDayOfWeek>((_ticks / TICKS_PER_DAY + 1) % 7);
}

int DateTime::DayOfYear() const {
    const Civil civil = CivilOf(_ticks);
    // Both terms count days from 0001-01-01, so 1 January gives 0 and the added 1 makes the result
    // start at 1.
    return static_cast<int>(_ticks / TICKS_PER_DAY -
                            (DaysFromCivil(civil.Year, 1, 1) + DAYS_TO_UNIX_EPOCH)) +
           1;
}

DateTime DateTime::Date() const { return DateTime(_ticks - _ticks % TICKS_PER_DAY, _kind); }

TimeSpan DateTime::TimeOfDay() const { return TimeSpan(_ticks % TICKS_PER_DAY); }

DateTime DateTime::ToUniversalTime() const {
    if (_kind == EDateTimeKind::Utc) {
        return *this;
    }
    // Near the ends of the range the result is clamped: the first midnight in a zone ahead of UTC
    // stays at MIN_TICKS.
    return DateTime(_ticks - OffsetAtLocal(_ticks), EDateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    if (_kind == EDateTimeKind::Local) {
        return *this;
    }
    return DateTime(_ticks + OffsetAtUtc(_ticks), EDateTimeKind::Local);
}

TimeSpan DateTime::UtcOffset() const {
    if (_kind != EDateTimeKind::Local) {
        return TimeSpan::Zero();
    }
    return TimeSpan(OffsetAtLocal(_ticks));
}

DateTime DateTime::Add(TimeSpan span) const {
    std::int64_t result = 0;
    // Ticks are never negative, so only a large positive span can overflow, and that ends at
    // MAX_TICKS. Sums that fit in 64 bits but leave the valid range are clamped by the
    // constructor.
    if (__builtin_add_overflow(_ticks, span.Ticks(), &result)) {
        result = span.Ticks() > 0 ? MAX_TICKS : MIN_TICKS;
    }
    return DateTime(result, _kind);
}

std::string DateTime::ToRoundTripString() const { return Format(*this, true); }

std::string DateTime::ToIsoString() const { return Format(*this, false); }

std::optional<DateTime> DateTime::ParseRoundTrip(std::string_view text) { return Parse(text, true); }

std::optional<DateTime> DateTime::ParseIso(std::string_view text) { return Parse(text, false); }

} // namespace chimney
