/*
 * Does the arithmetic and text conversion of a signed 64-bit tick count. Sums, products and
 * conversions from doubles clamp to the ends of the range, whereas Parse gives nothing for a span
 * that does not fit. ToString and Parse both handle the sign apart from an unsigned magnitude,
 * because the smallest value has no positive counterpart in 64 signed bits.
 */
#include "persistence/TimeSpan.h"
#include "persistence/Digits.h"

#include <cmath>
#include <limits>

namespace chimney {
namespace {

// A sum can overflow only when both operands have the same sign, so the sign of b alone tells
// which end was passed.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_add_overflow(a, b, &result)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return result;
}

// A product with a zero factor cannot overflow, so on overflow both signs are real and unlike
// signs mean the lower end.
std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result)) {
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
    }
    return result;
}

// Goes through whole milliseconds: 1.5 seconds gives 1500 ms and then 15,000,000 ticks, while
// 0.0004 seconds is 0.4 ms and rounds to zero. NaN counts as zero, since no comparison below would
// catch it before the cast.
TimeSpan FromUnits(double value, std::int64_t ticksPerUnit) {
    if (std::isnan(value)) {
        return TimeSpan::Zero();
    }
    // Rounded to the nearest millisecond first, so 0.1 s is exactly one million ticks.
    const double milliseconds =
        std::round(value * static_cast<double>(ticksPerUnit) / TimeSpan::TICKS_PER_MILLISECOND);
    const double ticks = milliseconds * TimeSpan::TICKS_PER_MILLISECOND;
    // The bound is 2^63, which a double holds exactly, unlike the largest 64-bit integer. Casting
    // a double at or beyond it would be undefined; infinities end here or at the lower bound too.
    if (ticks >= 9.2233720368547758e18) {
        return TimeSpan::MaxValue();
    }
    if (ticks <= -9.2233720368547758e18) {
        return TimeSpan::MinValue();
    }
    return TimeSpan(static_cast<std::int64_t>(ticks));
}


bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..maxDigits decimal digits at text[pos]; advances pos.
bool ReadNumber(std::string_view text, std::size_t& pos, int maxDigits, std::uint64_t& value,
                int* digitCount = nullptr) {
    value = 0;
    int digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // One digit too many fails the whole read instead of being left for the caller: with
        // maxDigits 2, "123" is refused, not read as 12.
        if (digits == maxDigits) {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
        ++digits;
        ++pos;
    }
    if (digitCount != nullptr) {
        *digitCount = digits;
    }
    return digits > 0;
}

} // namespace

TimeSpan TimeSpan::FromParts(std::int64_t days, std::int64_t hours, std::int64_t minutes,
                             std::int64_t seconds, std::int64_t ticks) {
    // One day and two hours give 864,000,000,000 + 72,000,000,000 = 936,000,000,000 ticks. Each
    // product and each sum is clamped on its own, from the largest unit down.
    std::int64_t total = SaturatingMul(days, TICKS_PER_DAY);
    total = SaturatingAdd(total, SaturatingMul(hours, TICKS_PER_HOUR));
    total = SaturatingAdd(total, SaturatingMul(minutes, TICKS_PER_MINUTE));
    total = SaturatingAdd(total, SaturatingMul(seconds, TICKS_PER_SECOND));
    return TimeSpan(SaturatingAdd(total, ticks));
}

TimeSpan TimeSpan::FromDays(double days) { return FromUnits(days, TICKS_PER_DAY); }
TimeSpan TimeSpan::FromHours(double hours) { return FromUnits(hours, TICKS_PER_HOUR); }
TimeSpan TimeSpan::FromMinutes(double minutes) { return FromUnits(minutes, TICKS_PER_MINUTE); }
TimeSpan TimeSpan::FromSeconds(double seconds) { return FromUnits(seconds, TICKS_PER_SECOND); }
TimeSpan TimeSpan::FromMilliseconds(double milliseconds) {
    return FromUnits(milliseconds, TICKS_PER_MILLISECOND);
}

TimeSpan TimeSpan::operator-() const {
    return TimeSpan(_ticks == std::numeric_limits<std::int64_t>::min()
                        ? std::numeric_limits<std::int64_t>::max()
                        : -_ticks);
}

TimeSpan TimeSpan::operator+(TimeSpan other) const {
    return TimeSpan(SaturatingAdd(_ticks, other._ticks));
}

TimeSpan TimeSpan::operator-(TimeSpan other) const {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(_ticks, other._ticks, &result)) {
        // Taking away a negative value can only overflow upwards, and taking away a positive one
        // only downwards.
        return other._ticks < 0 ? MaxValue() : MinValue();
    }
    return TimeSpan(result);
}

std::string TimeSpan::ToString() const {
    std::string out;
    // The longest text: sign, 8 day digits, dot, 8 characters of hh:mm:ss, dot and 7 fraction
    // digits make 26.
    out.reserve(26);
    // The magnitude as unsigned, so the smallest span formats without overflow.
    std::uint64_t magnitude = static_cast<std::uint64_t>(_ticks);
    if (_ticks < 0) {
        out.push_back('-');
        // Two's complement negation: -1 is all ones, inverts to 0 and becomes 1; the smallest
        // value becomes 2^63.
        magnitude = ~magnitude + 1;
    }
    const auto perDay = static_cast<std::uint64_t>(TICKS_PER_DAY);
    const std::uint64_t days = magnitude / perDay;
    std::uint64_t rest = magnitude % perDay;
    if (days != 0) {
        digits::Append(out, days, 1);
        out.push_back('.');
    }
    // From here each unit is divided out and the remainder passed on: 937,845,000,000 ticks leave
    // 73,845,000,000 after one day, then give 2 hours, 3 minutes, 4 seconds and 5,000,000 ticks,
    // so 1.02:03:04.5000000.
    digits::Append(out, rest / TICKS_PER_HOUR, 2);
    rest %= TICKS_PER_HOUR;
    out.push_back(':');
    digits::Append(out, rest / TICKS_PER_MINUTE, 2);
    rest %= TICKS_PER_MINUTE;
    out.push_back(':');
    digits::Append(out, rest / TICKS_PER_SECOND, 2);
    rest %= TICKS_PER_SECOND;
    if (rest != 0) {
        out.push_back('.');
        digits::Append(out, rest, 7);
    }
    return out;
}

std::optional<TimeSpan> TimeSpan::Parse(std::string_view text) {
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        pos = 1;
    }
    std::uint64_t first = 0;
    // What this number means depends on the character after it: at the end of the text or before a
    // dot it is days, otherwise hours. Eight digits are enough for the largest day count that
    // fits, 10,675,199.
    if (!ReadNumber(text, pos, 8, first)) {
        return std::nullopt;
    }
    std::uint64_t days = 0;
    std::uint64_t hours = 0;
    std::uint64_t minutes = 0;
    std::uint64_t seconds = 0;
    std::uint64_t fraction = 0;
    if (pos == text.size()) {
        days = first; // a plain number counts days
    } else {
        if (text[pos] == '.') {
            days = first;
            ++pos;
            if (!ReadNumber(text, pos, 2, hours)) {
                return std::nullopt;
            }
        } else {
            if (first > 99) {
                return std::nullopt;
            }
            hours = first;
        }
        if (pos >= text.size() || text[pos] != ':') {
            return std::nullopt;
        }
        ++pos;
        if (!ReadNumber(text, pos, 2, minutes)) {
            return std::nullopt;
        }
        // Seconds may be left out: "12:30" is twelve hours and thirty minutes.
        if (pos < text.size()) {
            if (text[pos] != ':') {
                return std::nullopt;
            }
            ++pos;
            if (!ReadNumber(text, pos, 2, seconds)) {
                return std::nullopt;
            }
            if (pos < text.size()) {
                if (text[pos] != '.') {
                    return std::nullopt;
                }
                ++pos;
                int digits = 0;
                if (!ReadNumber(text, pos, 7, fraction, &digits)) {
                    return std::nullopt;
                }
                // Scales the digits to ticks: ".5" is read as 5 with one digit and becomes
                // 5,000,000, while ".0000001" stays 1.
                for (int i = digits; i < 7; ++i) {
                    fraction *= 10;
                }
                if (pos != text.size()) {
                    return std::nullopt;
                }
            }
        }
        // Parts are not carried over: "24:00" is refused, not turned into one day.
        if (hours > 23 || minutes > 59 || seconds > 59) {
            return std::nullopt;
        }
    }
    // Magnitude in unsigned arithmetic; the negative side reaches one tick further.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    const auto perDay = static_cast<std::uint64_t>(TICKS_PER_DAY);
    // Checked before multiplying, so that the product cannot wrap. The other parts add less than
    // one day, so the sum below still fits 64 unsigned bits and can be compared with the limit.
    if (days > limit / perDay) {
        return std::nullopt;
    }
    const std::uint64_t magnitude = days * perDay + hours * TICKS_PER_HOUR +
                                    minutes * TICKS_PER_MINUTE + seconds * TICKS_PER_SECOND +
                                    fraction;
    if (magnitude > limit) {
        return std::nullopt;
    }
    if (negative) {
        // Negated while unsigned, so a magnitude of 2^63 turns into the smallest value without
        // signed overflow.
        return TimeSpan(static_cast<std::int64_t>(~magnitude + 1));
    }
    return TimeSpan(static_cast<std::int64_t>(magnitude));
}

} // namespace chimney
