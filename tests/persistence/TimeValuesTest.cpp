/*
 * Pins down the text forms, limits and arithmetic of TimeSpan and DateTime, both of which count
 * ticks of 100 nanoseconds. Most tests go through tables: a value is printed, the text is parsed
 * again, and the ticks must match, while near misses must give no value at all. Tests whose
 * results depend on local time set a zone first through ScopedTimeZone, so they do not vary with
 * the machine. Arithmetic past either end of the range is expected to stop at that end.
 */
#include "persistence/DateTime.h"
#include "persistence/TimeSpan.h"

#include <gtest/gtest.h>

#include "support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace chimney {
namespace {

using hearth::testing::ScopedTimeZone;

// A POSIX zone rule, in which -1 means one hour ahead of UTC. Summer time starts on the last
// Sunday of March at the default 02:00 and ends on the last Sunday of October at 03:00.
constexpr const char* CENTRAL_EUROPE = "CET-1CEST,M3.5.0,M10.5.0/3";

// Only for parts known to be valid: value() throws when FromParts gives nothing.
DateTime Make(int y, int mo, int d, int h, int mi, int s, std::int64_t f, EDateTimeKind kind) {
    return DateTime::FromParts(y, mo, d, h, mi, s, f, kind).value();
}

TEST(TimeSpanTest, ConstantTextOfEveryShape) {
    struct Case {
        std::int64_t ticks;
        const char* text;
    };
    // Days appear only when they are not zero, and the fraction is either absent or seven digits
    // long. Half a second is 5,000,000 ticks, hence ".5000000". The magnitude of INT64_MIN is one
    // more than INT64_MAX, so it cannot be printed by negating it as a 64-bit value first.
    const Case cases[] = {
        {0, "00:00:00"},
        {30 * TimeSpan::TICKS_PER_SECOND, "00:00:30"},
        {TimeSpan::FromParts(1, 2, 3, 4).Ticks(), "1.02:03:04"},
        {-TimeSpan::TICKS_PER_SECOND / 2, "-00:00:00.5000000"},
        {1, "00:00:00.0000001"},
        {-TimeSpan::TICKS_PER_DAY, "-1.00:00:00"},
        {TimeSpan::FromParts(0, 23, 59, 59, 9'999'999).Ticks(), "23:59:59.9999999"},
        {INT64_MAX, "10675199.02:48:05.4775807"},
        {INT64_MIN, "-10675199.02:48:05.4775808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeSpan(c.ticks).ToString(), c.text) << c.ticks;
        const auto parsed = TimeSpan::Parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->Ticks(), c.ticks) << c.text;
    }
}

TEST(TimeSpanTest, ParseAcceptsShorterFormsAndRejectsTheRest) {
    struct Good {
        const char* text;
        TimeSpan expected;
    };
    // A lone number means days, and one colon means hours and minutes, not minutes and seconds. A
    // short fraction is filled up on the right, so ".5" is 5,000,000 ticks. A leading minus
    // applies to the whole value, not to the days alone.
    const Good good[] = {
        {"5", TimeSpan::FromParts(5, 0, 0, 0)},
        {"-2", TimeSpan::FromParts(-2, 0, 0, 0)},
        {"1:02", TimeSpan::FromParts(0, 1, 2, 0)},
        {"3.4:05", TimeSpan::FromParts(3, 4, 5, 0)},
        {"00:00:01.5", TimeSpan::FromParts(0, 0, 0, 1, 5'000'000)},
        {"-1.02:03:04.0000001", -TimeSpan::FromParts(1, 2, 3, 4, 1)},
    };
    for (const Good& g : good) {
        const auto parsed = TimeSpan::Parse(g.text);
        ASSERT_TRUE(parsed.has_value()) << g.text;
        EXPECT_EQ(*parsed, g.expected) << g.text;
    }
    // Each part has its own range, so "24:00:00" is refused and does not roll over into a day.
    // "1.02" has days and hours but no minutes. The entry ending in .4775808 is one tick above
    // INT64_MAX.
    const char* bad[] = {"",          "-",         "+1",          "24:00:00",      "00:60",
                         "00:00:60",  "1.",        "1.02",        "00:00:00.",     "00:00:",
                         " 00:00:01", "00:00:01 ", "00:00:00.12345678", "1:2:3:4",  "abc",
                         "10675200.00:00:00", "10675199.02:48:05.4775808", "1e3"};
    for (const char* text : bad) {
        EXPECT_FALSE(TimeSpan::Parse(text).has_value()) << text;
    }
    // The negative end reaches one tick further than the positive one.
    EXPECT_EQ(TimeSpan::Parse("-10675199.02:48:05.4775808")->Ticks(), INT64_MIN);
}

TEST(TimeSpanTest, ArithmeticSaturatesInsteadOfWrapping) {
    EXPECT_EQ(TimeSpan::MaxValue() + TimeSpan(1), TimeSpan::MaxValue());
    EXPECT_EQ(TimeSpan::MinValue() - TimeSpan(1), TimeSpan::MinValue());
    // The true result would be 2^63 ticks, one more than fits, so it saturates as well.
    EXPECT_EQ(-TimeSpan::MinValue(), TimeSpan::MaxValue());
    // 0.1 has no exact binary form, yet the result must be a whole 1,000,000 ticks.
    EXPECT_EQ(TimeSpan::FromSeconds(0.1).Ticks(), 1'000'000);
}

TEST(DateTimeTest, CalendarPartsRoundTrip) {
    struct Case {
        int y, mo, d;
        EDayOfWeek weekday;
    };
    // Takes in both ends of the calendar and the century rule: 1900 is no leap year, 2000 is one.
    const Case cases[] = {
        {1, 1, 1, EDayOfWeek::Monday},       {1900, 2, 28, EDayOfWeek::Wednesday},
        {1970, 1, 1, EDayOfWeek::Thursday},  {2000, 2, 29, EDayOfWeek::Tuesday},
        {2024, 3, 5, EDayOfWeek::Tuesday},   {9999, 12, 31, EDayOfWeek::Friday},
    };
    for (const Case& c : cases) {
        const DateTime value = Make(c.y, c.mo, c.d, 13, 14, 15, 0, EDateTimeKind::Unspecified);
        EXPECT_EQ(value.Year(), c.y);
        EXPECT_EQ(value.Month(), c.mo);
        EXPECT_EQ(value.Day(), c.d);
        EXPECT_EQ(value.Hour(), 13);
        EXPECT_EQ(value.Minute(), 14);
        EXPECT_EQ(value.Second(), 15);
        EXPECT_EQ(value.DayOfWeek(), c.weekday) << c.y << "-" << c.mo << "-" << c.d;
    }
    EXPECT_EQ(Make(1970, 1, 1, 0, 0, 0, 0, EDateTimeKind::Utc).Ticks(), DateTime::UNIX_EPOCH_TICKS);
    EXPECT_EQ(Make(9999, 12, 31, 23, 59, 59, 9'999'999, EDateTimeKind::Utc).Ticks(),
              DateTime::MAX_TICKS);
    // Days that do not exist give no value; they are not carried into the next month. 1900 is
    // divisible by 100 but not by 400, so it has no 29 February.
    EXPECT_FALSE(DateTime::FromParts(2023, 2, 29).has_value());
    EXPECT_FALSE(DateTime::FromParts(1900, 2, 29).has_value());
    EXPECT_FALSE(DateTime::FromParts(0, 1, 1).has_value());
    EXPECT_FALSE(DateTime::FromParts(2024, 4, 31).has_value());
}

TEST(DateTimeTest, RoundTripTextOfEachKind) {
    // Has to stand before the table and last to the end of the test, since Local values are
    // printed and parsed with the offset of the current zone.
    ScopedTimeZone zone(CENTRAL_EUROPE);
    struct Case {
        DateTime value;
        const char* roundTrip;
        const char* iso;
    };
    // The round-trip form keeps seven fraction digits, while the ISO form drops trailing zeros and
    // an empty fraction: 1,230,000 ticks print as .1230000 and .123. Local values carry the offset
    // of their own date, +01:00 in January and +02:00 in July. Unspecified values have no suffix.
    const Case cases[] = {
        {DateTime(), "0001-01-01T00:00:00.0000000", "0001-01-01T00:00:00"},
        {Make(2024, 3, 5, 14, 7, 9, 1'234'567, EDateTimeKind::Utc), "2024-03-05T14:07:09.1234567Z",
         "2024-03-05T14:07:09.1234567Z"},
        {Make(2024, 3, 5, 14, 7, 9, 1'230'000, EDateTimeKind::Unspecified),
         "2024-03-05T14:07:09.1230000", "2024-03-05T14:07:09.123"},
        {Make(2024, 1, 15, 8, 0, 0, 0, EDateTimeKind::Local), "2024-01-15T08:00:00.0000000+01:00",
         "2024-01-15T08:00:00+01:00"},
        {Make(2024, 7, 15, 8, 0, 0, 5'000'000, EDateTimeKind::Local),
         "2024-07-15T08:00:00.5000000+02:00", "2024-07-15T08:00:00.5+02:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.ToRoundTripString(), c.roundTrip);
        EXPECT_EQ(c.value.ToIsoString(), c.iso);
        for (const auto& parsed : {DateTime::ParseRoundTrip(c.roundTrip), DateTime::ParseIso(c.iso)}) {
            ASSERT_TRUE(parsed.has_value()) << c.roundTrip;
            EXPECT_EQ(parsed->Ticks(), c.value.Ticks()) << c.roundTrip;
            // Kind needs its own check because values compare equal by ticks alone.
            EXPECT_EQ(parsed->Kind(), c.value.Kind()) << c.roundTrip;
        }
    }
}

TEST(DateTimeTest, OffsetTextBecomesTheSameInstantInTheLocalZone) {
    ScopedTimeZone zone(CENTRAL_EUROPE);
    // 14:07:09 at -05:00 is 19:07:09 UTC, which is 20:07:09 in this zone in March, before summer
    // time starts. The offset in the text is not kept.
    const auto parsed = DateTime::ParseRoundTrip("2024-03-05T14:07:09.0000000-05:00");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Kind(), EDateTimeKind::Local);
    EXPECT_EQ(parsed->ToRoundTripString(), "2024-03-05T20:07:09.0000000+01:00");
    EXPECT_EQ(parsed->ToUniversalTime().ToRoundTripString(), "2024-03-05T19:07:09.0000000Z");
}

TEST(DateTimeTest, StrictParsingRejectsNearMisses) {
    ScopedTimeZone zone("UTC0");
    // The round-trip form demands exactly seven fraction digits.
    const char* notRoundTrip[] = {
        "2024-03-05T14:07:09.123456Z",    // six fraction digits
        "2024-03-05T14:07:09Z",           // no fraction
        "2024-03-05T14:07:09.12345678Z",  // eight
    };
    for (const char* text : notRoundTrip) {
        EXPECT_FALSE(DateTime::ParseRoundTrip(text).has_value()) << text;
    }
    // The ISO form takes the six digits that the round-trip form refuses.
    EXPECT_TRUE(DateTime::ParseIso("2024-03-05T14:07:09.123456Z").has_value());
    // Each text breaks one rule common to both forms, such as a lower-case letter, a space, a
    // one-digit month, an offset without its colon or an hour of 24. The two marked entries are
    // well-formed but fall outside the range once their offset is applied: midnight of the first
    // day at +01:00 is 23:00 UTC on the day before.
    const char* neither[] = {
        "",
        "2023-02-29T00:00:00.0000000",
        "2024-03-05T24:00:00.0000000",
        "2024-03-05t14:07:09.0000000",
        "2024-03-05 14:07:09.0000000",
        "2024-03-05T14:07:09.0000000z",
        "2024-03-05T14:07:09.0000000 ",
        "2024-3-05T14:07:09.0000000",
        "2024-03-05T14:07:09.0000000+2:00",
        "2024-03-05T14:07:09.0000000+0200",
        "2024-03-05T14:07:09.0000000+15:00",
        "2024-03-05T14:07:09.0000000Z+01:00",
        "0000-12-31T00:00:00.0000000",
        "0001-01-01T00:00:00.0000000+01:00",  // before the first instant
        "9999-12-31T23:59:59.9999999-01:00",  // after the last
        "2024-03-05T14:07:09.",
    };
    for (const char* text : neither) {
        EXPECT_FALSE(DateTime::ParseRoundTrip(text).has_value()) << text;
        EXPECT_FALSE(DateTime::ParseIso(text).has_value()) << text;
    }
}

TEST(DateTimeTest, ComparesByTicksAloneAndClampsArithmetic) {
    // Same ticks, different Kind: the two are equal although they can stand for different
    // instants. Code that cares about this has to compare Kind or convert first.
    const DateTime utc(5'000, EDateTimeKind::Utc);
    const DateTime local(5'000, EDateTimeKind::Local);
    EXPECT_EQ(utc, local);
    EXPECT_EQ(DateTime::MaxValue().AddDays(1).Ticks(), DateTime::MAX_TICKS);
    EXPECT_EQ(DateTime().AddSeconds(-1).Ticks(), 0);
    EXPECT_EQ((Make(2024, 3, 6, 0, 0, 0, 0, EDateTimeKind::Local) -
               Make(2024, 3, 5, 12, 0, 0, 0, EDateTimeKind::Local)),
              TimeSpan::FromHours(12));
    EXPECT_EQ(Make(2024, 3, 5, 14, 7, 9, 0, EDateTimeKind::Local).Date(),
              Make(2024, 3, 5, 0, 0, 0, 0, EDateTimeKind::Local));
}

} // namespace
} // namespace chimney
