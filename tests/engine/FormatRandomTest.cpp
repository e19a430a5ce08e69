/*
 * Checks text formatting with numbered placeholders and the seedable random generator. The
 * formatting tests compare exact results, then feed in broken and oversized formats, where the
 * rule is that nothing is thrown, the output stays short and the trouble goes to the log. The
 * random test replays a seeded sequence and checks the limits of the integer and float ranges.
 */
#include <gtest/gtest.h>

#include "engine/Format.h"
#include "engine/Random.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class FormatRandomTest : public EngineTest {};

TEST_F(FormatRandomTest, CompositeFormats) {
    struct Case {
        std::string got, expected;
    };
    // The expected texts fix several choices: N0 rounds the half in 1234.5 up to 1,235 and groups
    // the thousands, D4 pads 42 with zeros, a positive alignment pads on the left and a negative
    // one on the right, and a bool prints as True.
    const Case cases[] = {
        {Format("Unknown pool: {0}", "Gift"), "Unknown pool: Gift"},
        {Format("{1} then {0} then {1}", 1, 2), "2 then 1 then 2"},
        {Format("{{0}} is {0}", 5), "{0} is 5"},
        {Format("{0:F2}|{0:N0}|{1:D4}", 1234.5, 42), "1234.50|1,235|0042"},
        {Format("[{0,5}][{0,-5}]", 7), "[    7][7    ]"},
        {Format("{0:0.00}|{0:#.#}|{1:X}", 3.14159, 255), "3.14|3.1|FF"},
        {Format("{0} {1}", true, 1.5f), "True 1.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 0);
}

TEST_F(FormatRandomTest, MalformedFormatLogsAndYieldsTheFormatUnchanged) {
    // In turn: a brace left open, an index that is not a number, an index past the one argument, a
    // lone closing brace, and an alignment that is not a number.
    for (const char* bad : {"{0", "{x}", "{2}", "close }", "{0,abc}"}) {
        Logs().Clear();
        EXPECT_EQ(Format(bad, 1), bad);
        EXPECT_EQ(Logs().Count(LogLevel::Error), 1) << bad;
    }
}

TEST_F(FormatRandomTest, AbsurdAlignmentsAndIndicesNeitherThrowNorAllocateWildly) {
    // Alignments are clamped to a sane width; the text still reads.
    for (const char* format : {"[{0,-2147483648}]", "[{0,2147483647}]", "[{0,1000000000}]"}) {
        std::string out;
        ASSERT_NO_THROW(out = Format(format, 7)) << format;
        EXPECT_LE(out.size(), 1100u) << format;
        EXPECT_NE(out.find('7'), std::string::npos) << format;
    }
    // Widths and precisions past the clamp, and indices past any argument list, are refused
    // or clamped with a logged error, never formatting another argument.
    for (const char* bad : {"{18446744073709551616}", "{99999999999999999999999}", "{0,99999999999}"}) {
        Logs().Clear();
        std::string out;
        ASSERT_NO_THROW(out = Format(bad, 1)) << bad;
        EXPECT_EQ(out, bad);
        EXPECT_EQ(Logs().Count(LogLevel::Error), 1) << bad;
    }
    for (const char* precision : {"{0:D1000000000}", "{0:F1000000000}", "{0:X2000000000}", "{0:E999999999}"}) {
        std::string out;
        ASSERT_NO_THROW(out = Format(precision, 5)) << precision;
        EXPECT_LE(out.size(), 200u) << precision;
    }
}

TEST_F(FormatRandomTest, RandomIsSeedableWithIntegerUpperEndExcluded) {
    Random::InitState(1234);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i) first.push_back(Random::Range(0, 1000));
    Random::InitState(1234);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Range(0, 1000), first[static_cast<size_t>(i)]);
    bool sawZero = false, sawTwo = false;
    // With three possible values, 2000 draws make missing 0 or 2 practically impossible. The float
    // range may return its upper end, the integer range may not.
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        sawZero |= v == 0;
        sawTwo |= v == 2;
        float f = Random::Range(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(sawZero && sawTwo);
    // An empty integer range gives back its lower bound.
    EXPECT_EQ(Random::Range(5, 5), 5);
}

}  // namespace
