#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/tween/Tween.h"
#include "level/LevelColorSequence.h"
#include "level/LevelFlowFixture.h"
#include "level/LevelPalette.h"
#include "support/EngineFixture.h"

using namespace chimney;
using chimney::testing::LevelFlowTest;
using hearth::Color;
using hearth::LogLevel;

namespace {

const std::filesystem::path ASSETS = hearth::testing::SourceDir() / "assets";

// Compares with a small tolerance, since the shades and fades are computed in floats.
void ExpectColor(const Color& actual, const Color& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

// A positive factor covers that share of the way to white: 0.5 + 0.5 * 0.4 = 0.7. A negative one
// scales down: 0.5 * (1 - 0.4) = 0.3, and -1 gives black.
TEST(LevelColorShades, BrightMovesTowardsWhiteDarkScalesDownAlphaKept) {
    ExpectColor(LevelColorSequence::Shade({0.5f, 0.5f, 0.5f, 1}, 0.4f), {0.7f, 0.7f, 0.7f, 1}, "bright");
    ExpectColor(LevelColorSequence::Shade({0.5f, 0.5f, 0.5f, 1}, -0.4f), {0.3f, 0.3f, 0.3f, 1}, "dark");
    ExpectColor(LevelColorSequence::Shade({1.0f, 0.0f, 0.25f, 0.5f}, 0.0f), {1.0f, 0.0f, 0.25f, 0.5f}, "factor 0");
    ExpectColor(LevelColorSequence::Shade({0.2f, 0.4f, 0.8f, 0.5f}, -1.0f), {0, 0, 0, 0.5f}, "factor -1");
}

class LevelColorSequenceTest : public LevelFlowTest {
protected:
    // Grey comes first because both of its shades differ from it; red and blue keep the fade sums
    // simple.
    const std::vector<Color> palette{{0.5f, 0.5f, 0.5f, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}};

    LevelColorSequence* Make(bool countFromOne = true) {
        auto* object = hearth::SceneObject::Create("Colours");
        // Enabling already applies a colour and raises events, so the palette and the listeners
        // must be in place before the object is activated.
        object->SetActive(false);
        auto* sequence = object->AddComponent<LevelColorSequence>();
        sequence->_colors = palette;
        sequence->_levelCountFromOne = countFromOne;
        sequence->OnBaseColorChanged.AddCallable([this](Color) { ++baseEvents; });
        sequence->OnBrightColorChanged.AddCallable([this](Color) { ++brightEvents; });
        sequence->OnDarkColorChanged.AddCallable([this](Color) { ++darkEvents; });
        object->SetActive(true);
        return sequence;
    }
    int baseEvents = 0, brightEvents = 0, darkEvents = 0;
};

TEST_F(LevelColorSequenceTest, LevelsTakeThePaletteInTurn) {
    auto* sequence = Make();
    struct Case {
        int level;
        // Counted from one, the index is (level - 1) modulo 3, so levels 4 and 7 are back at 0.
        // Levels below 1 are held at the first colour, not wrapped to the end.
        int index;
    } fromOne[] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}, {0, 0}, {-3, 0}, {7, 0}};
    for (const Case& c : fromOne) {
        sequence->Apply(c.level, false);
        EXPECT_EQ(sequence->Index(), c.index) << c.level;
    }
    // Counted from zero, the level itself is taken modulo 3: 1 gives 1 and 3 gives 0.
    sequence->_levelCountFromOne = false;
    sequence->Apply(1, false);
    EXPECT_EQ(sequence->Index(), 1);
    sequence->Apply(3, false);
    EXPECT_EQ(sequence->Index(), 0);
}

TEST_F(LevelColorSequenceTest, EnablingShowsTheHighestLevelsColourWithItsShades) {
    // The highest level of a fresh record is 1, which takes the grey.
    auto* sequence = Make();
    ExpectColor(sequence->BaseColor(), {0.5f, 0.5f, 0.5f, 1}, "base");
    ExpectColor(sequence->BrightColor(), {0.7f, 0.7f, 0.7f, 1}, "bright");
    ExpectColor(sequence->DarkColor(), {0.3f, 0.3f, 0.3f, 1}, "dark");
    EXPECT_EQ(baseEvents, 1);
    EXPECT_EQ(brightEvents, 1);
    EXPECT_EQ(darkEvents, 1);
    sequence->Apply(1, false);  // the same level again: no event
    sequence->Apply(4, false);  // the same colour: no event
    // Still the three events from enabling, one for each colour.
    EXPECT_EQ(baseEvents + brightEvents + darkEvents, 3);
}

TEST_F(LevelColorSequenceTest, ALevelChangeFadesToTheNewColour) {
    auto* sequence = Make();
    levels->Home(2);  // red, over one second of scaled time with the default easing
    EXPECT_EQ(sequence->Index(), 1);
    // The index changes at once, the colour only as frames pass.
    ExpectColor(sequence->BaseColor(), {0.5f, 0.5f, 0.5f, 1}, "before the first frame");
    StepFrames(2, 0.25f);
    // Half the time is eased to 1 - 0.5 * 0.5 = 0.75, so red is 0.5 + 0.5 * 0.75 = 0.875 and green
    // 0.5 * 0.25 = 0.125.
    ExpectColor(sequence->BaseColor(), {0.875f, 0.125f, 0.125f, 1}, "half way, three quarters eased");
    ExpectColor(sequence->DarkColor(), LevelColorSequence::Shade(sequence->BaseColor(), -0.4f), "shade follows");
    levels->Home(3);  // a new level stops the fade where it stands and fades on from there
    // The new fade has its own full second. A quarter of the old colour is left: red is 0.875 *
    // 0.25 = 0.21875, and blue is 0.125 + 0.875 * 0.75 = 0.78125.
    StepFrames(2, 0.25f);
    // Three quarters of the way from where it stood (not from the palette's red) to blue.
    ExpectColor(sequence->BaseColor(), {0.21875f, 0.03125f, 0.78125f, 1}, "half way from where it stood");
    StepFrames(2, 0.25f);
    ExpectColor(sequence->BaseColor(), {0, 0, 1, 1}, "end");
}

TEST_F(LevelColorSequenceTest, ADisabledSequenceNoLongerFollowsTheLevel) {
    auto* sequence = Make();
    sequence->SetEnabled(false);
    levels->Home(2);
    // Two seconds, twice the length of a fade, so one started by mistake would have run to its
    // end.
    StepFrames(8, 0.25f);
    EXPECT_EQ(sequence->Index(), 0);
    hearth::DestroyImmediate(sequence->GetSceneObject());
    levels->Home(3);
    StepFrames(8, 0.25f);  // nothing touches the destroyed component

    // Destroyed in the middle of a fade: its tween goes with it and no colour changes.
    sequence = Make();
    levels->Home(2);
    Step(0.25f);
    const int events = baseEvents + brightEvents + darkEvents;
    // Makes sure a fade is really running; otherwise the checks after the destruction would prove
    // nothing.
    ASSERT_GT(hearth::Tween::ActiveCount(), 0);
    hearth::DestroyImmediate(sequence->GetSceneObject());
    levels->Home(3);
    StepFrames(8, 0.25f);
    EXPECT_EQ(baseEvents + brightEvents + darkEvents, events);
    EXPECT_EQ(hearth::Tween::ActiveCount(), 0);
}

TEST_F(LevelColorSequenceTest, AnEmptyPaletteDoesNothing) {
    auto* sequence = Make();
    // Emptied after enabling, so the index already stands at 0. With the palette in place, level 2
    // would move it to 1.
    sequence->_colors.clear();
    // Forgets the event raised by enabling.
    baseEvents = 0;
    sequence->Apply(2, true);
    StepFrames(8, 0.25f);
    EXPECT_EQ(baseEvents, 0);
    EXPECT_EQ(sequence->Index(), 0);
}

TEST_F(LevelColorSequenceTest, PaletteFiles) {
    auto shipped = LoadLevelPalette(ASSETS / "level_palette.json");
    ASSERT_TRUE(shipped);
    EXPECT_GE(shipped->size(), 3u);

    // Both notations in one list: hex in either case, with or without alpha, and arrays of three
    // or four numbers. A missing alpha becomes 1, and hex 80 is 128 of 255.
    auto parsed = ParseLevelPalette(R"({"colors": ["#FF000080", "#00ff00", [0, 0, 1], [0.5, 0.5, 0.5, 0.25]]})");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 4u);
    ExpectColor((*parsed)[0], {1, 0, 0, 128.0f / 255.0f}, "hex with alpha");
    ExpectColor((*parsed)[1], {0, 1, 0, 1}, "hex");
    ExpectColor((*parsed)[2], {0, 0, 1, 1}, "array without alpha");
    ExpectColor((*parsed)[3], {0.5f, 0.5f, 0.5f, 0.25f}, "array");
    // Covers the shipped file and the text above, as the log has not been cleared in between.
    EXPECT_TRUE(Logs().Texts(LogLevel::Error).empty());

    // In order: not JSON, five hex digits, a letter that is not hex, components above 1, too few
    // components, and a key spelled differently from the expected one.
    for (const char* damaged : {"nope", R"({"colors": ["#12345"]})", R"({"colors": ["#GG0000"]})",
                                R"({"colors": [[1, 2, 3]]})", R"({"colors": [[1, 0]]})", R"({"colours": []})"}) {
        Logs().Clear();
        EXPECT_FALSE(ParseLevelPalette(damaged)) << damaged;
        // Exactly one error for each damaged text, which is why the log is cleared every time
        // round.
        EXPECT_EQ(Logs().Count(LogLevel::Error), 1) << damaged;
    }
}

}  // namespace
