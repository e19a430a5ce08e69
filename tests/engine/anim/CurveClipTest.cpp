#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Curve.h"

using namespace hearth;

namespace {

TEST(CurveTest, SamplesAtKeysAndBetweenByInterpolation) {
    struct Case {
        Interpolation mode;
        float time;
        float expected;
    };
    // Keys (0, 0) and (1, 10) with zero tangents, then (2, 4).
    const Case cases[] = {
        {Interpolation::Constant, 0.0f, 0.0f}, {Interpolation::Constant, 0.99f, 0.0f},
        {Interpolation::Constant, 1.0f, 10.0f}, {Interpolation::Linear, 0.25f, 2.5f},
        {Interpolation::Linear, 1.5f, 7.0f},    {Interpolation::Cubic, 0.5f, 5.0f},   // symmetric smoothstep
        {Interpolation::Cubic, 0.25f, 1.5625f},  {Interpolation::Linear, -3.0f, 0.0f},  // before: first value
        {Interpolation::Linear, 9.0f, 4.0f},                                            // after: last value
    };
    // The same three keys serve each mode. Cubic at 0.25 with flat tangents gives 10 * (3 * 0.0625
    // - 2 * 0.015625) = 1.5625, and linear at 1.5 lies halfway from 10 down to 4.
    for (const Case& c : cases) {
        AnimationCurve curve;
        curve.AddKey(0, 0, c.mode).AddKey(1, 10, c.mode).AddKey(2, 4, c.mode);
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-4f) << "mode " << int(c.mode) << " t " << c.time;
    }
}

TEST(CurveTest, CubicTangentsShapeTheSegment) {
    AnimationCurve c;
    // The last argument is the tangent leaving the key, so the 4 on the first key shapes this
    // segment.
    c.AddKey(0, 0, Interpolation::Cubic, 0, 4).AddKey(1, 1, Interpolation::Cubic, 0, 0);
    // Hermite with m0 = 4, m1 = 0 at s = 0.5: 0.125*4 + 0.5 = 1.0
    EXPECT_NEAR(c.Evaluate(0.5f), 1.0f, 1e-5f);
    // Sampling backwards and jumping keeps the cursor honest.
    EXPECT_NEAR(c.Evaluate(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(c.Evaluate(1.0f), 1.0f, 1e-6f);
}

TEST(CurveTest, RefusesNonFiniteKeysAndReplacesSameTime) {
    Curve c(1);
    float nan = NAN, one = 1, two = 2;
    EXPECT_FALSE(c.AddKey(NAN, &one));
    EXPECT_FALSE(c.AddKey(0, &nan));
    EXPECT_TRUE(c.AddKey(0, &one));
    // A second key at the same time takes the place of the first, so the count stays 1 and the
    // later value is sampled.
    EXPECT_TRUE(c.AddKey(0, &two));
    EXPECT_EQ(c.KeyCount(), 1);
    float v = 0;
    c.Sample(0, &v);
    EXPECT_EQ(v, 2.0f);
}

TEST(CurveTest, RotationTurnsTheShortWay) {
    AnimationClip clip;
    // 170 and -170 degrees about y are 20 degrees apart the short way.
    Quaternion a = glm::angleAxis(glm::radians(170.0f), Vector3(0, 1, 0));
    // As built, these two quaternions have a negative dot product. Blending their components
    // directly would pass close to the identity and face +z, so one key has to change sign first.
    Quaternion b = glm::angleAxis(glm::radians(-170.0f), Vector3(0, 1, 0));
    const Curve& curve = clip.AddRotationKeys("", {{0, a}, {1, b}}).curve;
    float v[4];
    curve.Sample(0.5f, v);
    // The curve stores x, y, z, w, while the constructor takes w first.
    Quaternion mid(v[3], v[0], v[1], v[2]);
    Vector3 f = mid * Vector3(0, 0, 1);
    // Halfway the short way faces -z (180 degrees), not +z.
    EXPECT_NEAR(f.z, -1.0f, 1e-4f);
    EXPECT_NEAR(glm::length(mid), 1.0f, 1e-5f);
}

// Keys at 0 and 1 s first (0 and 200 degrees about y: the second is kept as -160), then one
// at 0.5 s (100 degrees): the key after it must follow it into its hemisphere, or the second
// half turns 260 degrees the long way round.
TEST(CurveTest, ARotationKeyPutBetweenKeysKeepsBothSegmentsShort) {
    auto key = [](float degrees) {
        const Quaternion q = glm::angleAxis(glm::radians(degrees), Vector3(0, 1, 0));
        return std::array<float, 4>{q.x, q.y, q.z, q.w};
    };
    Curve curve(4);
    curve.SetRotation(true);
    curve.AddKey(0, key(0).data());
    curve.AddKey(1, key(200).data());
    curve.AddKey(0.5f, key(100).data());
    for (auto [time, degrees] : {std::pair{0.25f, 50.0f}, std::pair{0.75f, 150.0f}}) {
        float v[4];
        curve.Sample(time, v);
        const Vector3 f = Quaternion(v[3], v[0], v[1], v[2]) * Vector3(0, 0, 1);
        EXPECT_NEAR(f.x, std::sin(glm::radians(degrees)), 1e-3f) << time;
        EXPECT_NEAR(f.z, std::cos(glm::radians(degrees)), 1e-3f) << time;
    }
}

TEST(ClipTest, WrapModesMapPlayTime) {
    struct Case {
        WrapMode mode;
        float play;
        float expected;
    };
    // The length is 2. Looping at exactly 2 stays on the end and does not jump to 0, and negative
    // time counts back from the end. PingPong repeats every 4: 2.5 is on the way back at 4 - 2.5 =
    // 1.5, and 4.5 is 0.5 into the next round.
    const Case cases[] = {
        {WrapMode::Loop, 0.5f, 0.5f},     {WrapMode::Loop, 2.5f, 0.5f},     {WrapMode::Loop, 2.0f, 2.0f},
        {WrapMode::Loop, -0.5f, 1.5f},    {WrapMode::PingPong, 2.5f, 1.5f}, {WrapMode::PingPong, 4.5f, 0.5f},
        {WrapMode::PingPong, 1.0f, 1.0f}, {WrapMode::Once, 5.0f, 2.0f},     {WrapMode::Once, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        AnimationClip clip;
        clip.SetLength(2.0f);
        clip.SetWrapMode(c.mode);
        EXPECT_NEAR(clip.WrapTime(c.play), c.expected, 1e-5f) << int(c.mode) << " at " << c.play;
    }
    AnimationClip empty;
    EXPECT_EQ(empty.WrapTime(3.0f), 0.0f);  // a clip without length holds its start
}

TEST(ClipTest, LengthFollowsKeysAndEventsUnlessSet) {
    AnimationClip clip;
    clip.AddPositionKeys("a", {{0, Vector3(0)}, {1.5f, Vector3(1)}});
    clip.AddEvent(1.75f, "Step");
    EXPECT_FLOAT_EQ(clip.Length(), 1.75f);
    // A length set by hand replaces the 1.75 derived from the last event.
    clip.SetLength(3);
    EXPECT_FLOAT_EQ(clip.Length(), 3.0f);
    clip.AddEvent(0.2f, "Early");
    ASSERT_EQ(clip.Events().size(), 2u);
    EXPECT_EQ(clip.Events()[0].functionName, "Early");  // kept in time order
}

}  // namespace
