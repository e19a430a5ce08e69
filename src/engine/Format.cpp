/*
 * Turns composite format texts and their arguments into display text. FormatComposite is the
 * guarded entry: it hands the work to FormatCompositeUnguarded, which copies literal text and
 * splits each item into index, alignment and spec. The argument then goes through
 * ApplyNumberFormat and, where that declines the spec, through ToDisplayString, before it is
 * padded to the asked width. Malformed input and caught exceptions end the same way, with a logged
 * error and the format text as the result. No state is kept between calls.
 */
#include "engine/Format.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/Log.h"

namespace hearth {
namespace {

std::string FormatCompositeUnguarded(std::string_view format, std::span<const FormatArg> args);

// Plain ASCII comparison: independent of the locale and defined for negative char values, which
// std::isdigit is not.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Widths and precisions past these are clamped: no display text needs more, and a wild value
// in a format must not allocate gigabytes.
constexpr int MAX_ALIGNMENT = 1000;
constexpr int MAX_PRECISION = 99;

// Splits off sign and fraction so that only integer digits are grouped: "-1234567.5" becomes "-",
// "1234567" and ".5", then "-1,234,567.5".
std::string WithThousands(const std::string& digits) {
    // digits: optional '-', integer digits, optional fraction.
    std::string sign, integer, fraction;
    size_t start = 0;
    if (!digits.empty() && digits[0] == '-') {
        sign = "-";
        start = 1;
    }
    size_t dot = digits.find('.', start);
    integer = digits.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot != std::string::npos) fraction = digits.substr(dot);
    std::string grouped;
    int count = 0;
    for (auto it = integer.rbegin(); it != integer.rend(); ++it) {
        if (count > 0 && count % 3 == 0) grouped.insert(grouped.begin(), ',');
        grouped.insert(grouped.begin(), *it);
        ++count;
    }
    return sign + grouped + fraction;
}

// Integers beyond 2^53 may lose low digits here; 'D' and 'X' read the integer alternatives
// directly and keep them.
double AsDouble(const FormatArg& arg) {
    if (auto* v = std::get_if<int64_t>(&arg)) return static_cast<double>(*v);
    if (auto* v = std::get_if<uint64_t>(&arg)) return static_cast<double>(*v);
    if (auto* v = std::get_if<double>(&arg)) return *v;
    return 0.0;
}

// Fixed-point text with halves rounded away from zero (1234.5 with no decimals is 1235),
// as players expect from money-like numbers.
std::string Fixed(double value, int precision) {
    double scale = std::pow(10.0, precision);
    double scaled = value * scale;
    // With 0.125 and two decimals, 12.5 rounds to 13 and divides back to 0.13. Values whose scaled
    // size reaches 1e15, infinities and NaN skip this step and go to fmt as they are.
    if (std::isfinite(scaled) && std::abs(scaled) < 1e15) value = std::round(scaled) / scale;
    return fmt::format("{:.{}f}", value, precision);
}

bool IsNumber(const FormatArg& arg) { return !std::holds_alternative<std::string>(arg) && !std::holds_alternative<bool>(arg); }

bool IsInteger(const FormatArg& arg) {
    return std::holds_alternative<int64_t>(arg) || std::holds_alternative<uint64_t>(arg);
}

std::string IntegerText(const FormatArg& arg) {
    if (auto* v = std::get_if<int64_t>(&arg)) return std::to_string(*v);
    if (auto* v = std::get_if<uint64_t>(&arg)) return std::to_string(*v);
    return fmt::format("{:.0f}", AsDouble(arg));
}

// Applies a numeric format; returns false when the format is not one this helper knows,
// in which case the plain text is used.
bool ApplyNumberFormat(const FormatArg& arg, std::string_view spec, std::string& out) {
    if (spec.empty() || !IsNumber(arg)) return false;
    // Clearing bit 0x20 folds ASCII letters to upper case, so "n2" and "N2" match; spec[0] keeps
    // the original case for 'X'.
    char kind = static_cast<char>(spec[0] & ~0x20);  // upper case
    std::string_view precisionText = spec.substr(1);
    bool standard = (kind == 'D' || kind == 'F' || kind == 'N' || kind == 'X' || kind == 'P' || kind == 'E') &&
                    std::all_of(precisionText.begin(), precisionText.end(), IsDigit);
    if (standard) {
        int precision = -1;
        if (!precisionText.empty()) {
            auto [end, ec] = std::from_chars(precisionText.data(), precisionText.data() + precisionText.size(), precision);
            (void)end;
            // A digit run too long for int ends here as well, so it is clamped like any other
            // large precision. -1 stays as the mark for a precision not given.
            if (ec != std::errc() || precision > MAX_PRECISION) precision = MAX_PRECISION;
        }
        double value = AsDouble(arg);
        switch (kind) {
            case 'D': {
                if (!IsInteger(arg)) return false;
                std::string digits = IntegerText(arg);
                // The sign is taken off first so that padding counts digits only: -42 with D5
                // gives "-00042".
                bool negative = !digits.empty() && digits[0] == '-';
                if (negative) digits.erase(0, 1);
                if (precision > 0 && static_cast<int>(digits.size()) < precision)
                    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
                out = (negative ? "-" : "") + digits;
                return true;
            }
            case 'F': out = Fixed(value, precision < 0 ? 2 : precision); return true;
            case 'N': out = WithThousands(Fixed(value, precision < 0 ? 2 : precision)); return true;
            case 'E': out = fmt::format("{:.{}E}", value, precision < 0 ? 6 : precision); return true;
            case 'P': out = Fixed(value * 100.0, precision < 0 ? 2 : precision) + " %"; return true;
            case 'X': {
                if (!IsInteger(arg)) return false;
                // A negative value shows its two's complement bits: -1 gives sixteen F digits. 255
                // with x4 gives "00ff".
                uint64_t bits = std::holds_alternative<int64_t>(arg) ? static_cast<uint64_t>(std::get<int64_t>(arg))
                                                                      : std::get<uint64_t>(arg);
                std::string hex = (spec[0] == 'x') ? fmt::format("{:x}", bits) : fmt::format("{:X}", bits);
                if (precision > 0 && static_cast<int>(hex.size()) < precision)
                    hex.insert(0, static_cast<size_t>(precision) - hex.size(), '0');
                out = hex;
                return true;
            }
        }
    }
    // Picture formats made of 0, # , and one '.'.
    bool picture = spec.find_first_not_of("0#.,") == std::string_view::npos;
    if (!picture) return false;
    size_t dot = spec.find('.');
    std::string_view integerPart = spec.substr(0, dot);
    std::string_view fractionPart = dot == std::string_view::npos ? std::string_view() : spec.substr(dot + 1);
    // In the fraction each '0' is a digit that must show and each '#' one that may: "0.0#" has a
    // minimum of 1 and a maximum of 2, so 1.5 is first written "1.50" and then trimmed to "1.5".
    int minFraction = static_cast<int>(std::count(fractionPart.begin(), fractionPart.end(), '0'));
    int maxFraction = static_cast<int>(fractionPart.size());
    int minInteger = static_cast<int>(std::count(integerPart.begin(), integerPart.end(), '0'));
    bool grouping = integerPart.find(',') != std::string_view::npos;
    std::string text = Fixed(AsDouble(arg), maxFraction);
    if (maxFraction > minFraction) {
        size_t point = text.find('.');
        size_t keep = point + 1 + static_cast<size_t>(minFraction);
        while (text.size() > keep && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    // Zeros must land behind the sign, so it comes off here and returns at the end: -7 with "000"
    // gives "-007".
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t point = text.find('.');
    size_t integerDigits = point == std::string::npos ? text.size() : point;
    if (static_cast<int>(integerDigits) < minInteger)
        text.insert(0, static_cast<size_t>(minInteger) - integerDigits, '0');
    // Without a '0' before the point, a zero integer part is not shown: "#.00" turns 0.5 into
    // ".50", and "#" turns 0 into empty text.
    if (minInteger == 0 && text.rfind("0", 0) == 0 && text.size() > 1 && text[1] == '.') text.erase(0, 1);
    if (minInteger == 0 && text == "0") text.clear();
    // Grouping follows padding, so padded zeros are grouped too: 12 with "0,000" becomes "0012"
    // and then "0,012".
    if (grouping) text = WithThousands(text);
    out = (negative ? "-" : "") + text;
    return true;
}

}  // namespace

std::string ToDisplayString(const FormatArg& arg) {
    if (auto* v = std::get_if<int64_t>(&arg)) return std::to_string(*v);
    if (auto* v = std::get_if<uint64_t>(&arg)) return std::to_string(*v);
    if (auto* v = std::get_if<bool>(&arg)) return *v ? "True" : "False";
    if (auto* v = std::get_if<std::string>(&arg)) return *v;
    // The other four alternatives have returned, so the variant holds a double here. NaN and
    // infinities get fixed spellings instead of fmt's "nan" and "inf".
    double d = std::get<double>(arg);
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return fmt::format("{}", d);
}

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args) {
    try {
        return FormatCompositeUnguarded(format, args);
    } catch (const std::exception& e) {
        Log::Error(fmt::format("Format error ({}): {}", e.what(), format));
        return std::string(format);
    }
}

namespace {

std::string FormatCompositeUnguarded(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size());  // short texts stay in the string itself
    // Drops what has been written so far: one bad item makes the whole result the unformatted
    // text.
    auto fail = [&](const char* why) {
        Log::Error(fmt::format("Format error ({}): {}", why, format));
        return std::string(format);
    };
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            return fail("unmatched '}'");
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        size_t close = format.find('}', i);
        if (close == std::string_view::npos) return fail("unclosed '{'");
        std::string_view item = format.substr(i + 1, close - i - 1);
        std::string_view spec;
        // The colon is split off before the comma is looked for, so the comma of "{0:#,##0}" stays
        // in the spec and is not read as an alignment.
        size_t colon = item.find(':');
        if (colon != std::string_view::npos) {
            spec = item.substr(colon + 1);
            item = item.substr(0, colon);
        }
        int alignment = 0;
        size_t comma = item.find(',');
        if (comma != std::string_view::npos) {
            std::string_view alignText = item.substr(comma + 1);
            while (!alignText.empty() && alignText.front() == ' ') alignText.remove_prefix(1);
            while (!alignText.empty() && alignText.back() == ' ') alignText.remove_suffix(1);
            auto [p, ec] = std::from_chars(alignText.data(), alignText.data() + alignText.size(), alignment);
            if (ec != std::errc() || p != alignText.data() + alignText.size() || alignText.empty())
                return fail("bad alignment");
            alignment = std::clamp(alignment, -MAX_ALIGNMENT, MAX_ALIGNMENT);
            item = item.substr(0, comma);
        }
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        // Trailing spaces were dropped but leading ones were not, so "{0 }" is accepted and "{ 0}"
        // is a bad index.
        if (item.empty() || !std::all_of(item.begin(), item.end(), IsDigit)) return fail("bad index");
        size_t index = 0;
        auto [indexEnd, indexError] = std::from_chars(item.data(), item.data() + item.size(), index);
        (void)indexEnd;
        if (indexError != std::errc() || index >= args.size()) return fail("index out of range");
        std::string text;
        // A spec that does not fit the argument is not an error: 1.5 with "D" prints as "1.5".
        if (!ApplyNumberFormat(args[index], spec, text)) text = ToDisplayString(args[index]);
        // The sign picks the side: 42 in "{0,6}" gets four spaces before it, in "{0,-6}" four
        // after.
        size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
        if (text.size() < width) {
            if (alignment > 0)
                text.insert(0, width - text.size(), ' ');
            else
                text.append(width - text.size(), ' ');
        }
        out += text;
        i = close;
    }
    return out;
}

}  // namespace

}  // namespace hearth
