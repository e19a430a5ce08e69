/*
 * Exercises tweens by stepping engine time, mostly in quarter seconds, and recording what their
 * callbacks receive. A test makes a tween or a sequence, sets it up through chained calls, steps,
 * and then compares the recorded values, the number of completions and whether the handle is still
 * active. Quarter steps are exact in floating point, so many values are compared without a
 * tolerance. The later tests turn to callbacks that stop, complete or destroy things while the
 * tween is being updated, where the order of calls matters most.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/Time.h"
#include "engine/tween/Tween.h"
#include "support/EngineFixture.h"

using hearth::Ease;
using hearth::LoopType;
using hearth::Tween;

namespace {

// Sets up tweening on top of the engine fixture and keeps the record that Track writes to. Tests
// that reuse Track for several cases have to clear values and completions themselves.
class TweenTest : public EngineTest {
protected:
    void SetUp() override {
        // The engine comes up first; Tween::Init follows it.
        EngineTest::SetUp();
        Tween::Init();
    }
    std::vector<float> values;
    int completions = 0;

    // Makes a tween that records each value and counts its completion. The callbacks hold this, so
    // the tween must not be updated after the fixture is gone.
    Tween Track(float from, float to, float duration) {
        return Tween::Float(from, to, duration, [this](float v) { values.push_back(v); })
            .OnComplete([this] { ++completions; });
    }
};

// Checks a few curves at their midpoint and all of them, up to InOutBounce, at their ends. The
// ends must be exact, because other tests compare final values with no tolerance.
TEST(TweenEase, CurvesEndExactlyAndOutQuadIsTheDefault) {
    EXPECT_EQ(hearth::DEFAULT_EASE, Ease::OutQuad);
    // The Out curves mirror the In ones: OutQuad at half time is 1 - 0.5 * 0.5 = 0.75, and
    // OutCubic is 1 - 0.125 = 0.875.
    struct Case {
        Ease ease;
        float half;
    } cases[] = {{Ease::Linear, 0.5f}, {Ease::OutQuad, 0.75f}, {Ease::InQuad, 0.25f}, {Ease::InOutQuad, 0.5f},
                 {Ease::OutCubic, 0.875f}};
    for (const Case& c : cases) EXPECT_NEAR(hearth::Evaluate(c.ease, 0.5f), c.half, 1e-5f) << int(c.ease);
    // Walks the enum by number, so an ease placed after InOutBounce would not be covered.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_EQ(hearth::Evaluate(static_cast<Ease>(e), 0.0f), 0.0f) << e;
        EXPECT_EQ(hearth::Evaluate(static_cast<Ease>(e), 1.0f), 1.0f) << e;
    }
}

TEST_F(TweenTest, RunsWithTheDefaultEasingToItsEndAndCompletesOnce) {
    Tween tween = Track(10, 20, 1.0f);
    EXPECT_TRUE(tween.IsActive());
    Step(0.25f);
    Step(0.25f);
    ASSERT_EQ(values.size(), 2u);
    // 10 + 0.75 * 10 = 17.5.
    EXPECT_NEAR(values.back(), 17.5f, 1e-4f);  // OutQuad at half time: three quarters of the way
    // The second of these frames reaches 1 s. The third is there to show that a finished tween
    // gives no further value.
    StepFrames(3, 0.25f);
    EXPECT_EQ(values.back(), 20.0f);
    EXPECT_EQ(values.size(), 4u);  // nothing after the end
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tween.IsActive());
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, StopLeavesTheValueWhereItStandsWithoutCompleting) {
    // Linear, so that the value equals the elapsed part of the duration.
    Tween tween = Track(0, 1, 1.0f).SetEase(Ease::Linear);
    Step(0.25f);
    tween.Stop();
    StepFrames(10, 0.25f);
    EXPECT_EQ(values, std::vector<float>{0.25f});
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(tween.IsActive());
    tween.Stop();  // a stale handle is inert
    // Setters on a stale handle still return something to chain on, and Complete must not run the
    // callback of a tween that was stopped.
    tween.SetEase(Ease::InQuad).Complete();
    EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, StopInsideItsOwnUpdateCallback) {
    // Declared before it is assigned because the callback captures it by reference and reads it
    // only during the update.
    Tween tween;
    tween = Tween::Float(0, 1, 1.0f, [&](float v) {
        values.push_back(v);
        tween.Stop();
    }).OnComplete([this] { ++completions; });
    // Without the stop this would give four values and a completion.
    StepFrames(5, 0.25f);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(completions, 0);
}

// A loop end that is followed by another loop already shows the next loop's first value: 0 with
// Restart, 1 with Yoyo. Only the last loop stays on its own end.
TEST_F(TweenTest, LoopsRestartYoyoAndForever) {
    // The expected values are those at each half second, the completions those after all of them.
    struct Case {
        int loops;
        LoopType type;
        std::vector<float> expected;
        int completions;
    } cases[] = {
        {2, LoopType::Restart, {0.5f, 0.0f, 0.5f, 1.0f}, 1},
        {2, LoopType::Yoyo, {0.5f, 1.0f, 0.5f, 0.0f}, 1},
        {-1, LoopType::Restart, {0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f}, 0},
        {0, LoopType::Restart, {0.5f, 1.0f}, 1},  // 0 is taken as one loop
    };
    for (const Case& c : cases) {
        values.clear();
        completions = 0;
        Tween tween = Track(0, 1, 1.0f).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
        StepFrames(2 * static_cast<int>(c.expected.size()), 0.25f);  // two frames make half a loop
        std::vector<float> everyHalf;
        // Values arrive once a frame, so the odd indices are the ones at 0.5 s, 1.0 s and so on.
        for (std::size_t i = 1; i < values.size(); i += 2) everyHalf.push_back(values[i]);
        EXPECT_EQ(everyHalf, c.expected) << c.loops << " " << int(c.type);
        EXPECT_EQ(completions, c.completions) << c.loops;
        EXPECT_EQ(tween.IsActive(), c.completions == 0) << c.loops;
        // Ends the endless case, which would otherwise keep adding values during the next one.
        tween.Stop();
    }
}

// Records the updates and callbacks of both parts in one list, so their order across the whole
// sequence can be compared.
TEST_F(TweenTest, SequenceRunsItsPartsInOrder) {
    std::vector<std::string> events;
    Tween first = Tween::Float(0, 1, 0.5f, [&](float v) { events.push_back(std::string("a").append(std::to_string(int(v * 100)))); })
                      .SetEase(Ease::Linear)
                      .OnComplete([&] { events.push_back("a done"); });
    Tween second = Tween::Float(0, 1, 0.5f, [&](float v) { events.push_back(std::string("b").append(std::to_string(int(v * 100)))); })
                       .SetEase(Ease::Linear);
    Tween sequence = Tween::Sequence()
                         .Append(first)
                         .AppendInterval(0.5f)
                         .AppendCallback([&] { events.push_back("call"); })
                         .Append(second)
                         .OnComplete([&] { events.push_back("done"); });
    // The sequence counts as a tween of its own beside its two parts.
    EXPECT_EQ(Tween::ActiveCount(), 3);
    // 1.5 s in all: half a second each for the first part, the interval and the second part.
    StepFrames(6, 0.25f);
    // At 1.0 s the interval ends, the callback runs and the second part starts within the same
    // frame, hence b0 straight after call.
    EXPECT_EQ(events, (std::vector<std::string>{"a50", "a100", "a done", "call", "b0", "b50", "b100", "done"}));
    EXPECT_FALSE(sequence.IsActive());
    EXPECT_EQ(Tween::ActiveCount(), 0);
    EXPECT_FALSE(first.IsActive());
}

// The part has given one value when the sequence is stopped. After that neither it nor the
// callback behind it may run.
TEST_F(TweenTest, StoppingASequenceStopsItsParts) {
    Tween part = Track(0, 1, 1.0f);
    Tween sequence = Tween::Sequence().Append(part).AppendCallback([this] { ++completions; });
    Step(0.25f);
    sequence.Stop();
    StepFrames(8, 0.25f);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

// The callback comes first in each pass, so it runs at 0, 0.5 and 1.0 s. The end at 1.5 s must not
// start a fourth pass.
TEST_F(TweenTest, SequenceLoopsReplayItsCallbacks) {
    int calls = 0;
    Tween sequence = Tween::Sequence()
                         .AppendCallback([&] { ++calls; })
                         .AppendInterval(0.5f)
                         .SetLoops(3)
                         .OnComplete([this] { ++completions; });
    // Two frames more than the 1.5 s needed, to catch a callback that runs once too often.
    StepFrames(8, 0.25f);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(sequence.IsActive());
}

// The sequence has to use the part's length as it is when it plays, not as it was when the part
// was appended.
TEST_F(TweenTest, APartsLoopsSetAfterAppendingCountInTheSequence) {
    int calls = 0;
    Tween part = Track(0, 1, 0.5f).SetEase(Ease::Linear);
    // The handle is dropped at once; the sequence runs on without it.
    Tween::Sequence().Append(part).AppendCallback([&] { ++calls; });
    part.SetLoops(2);  // the part now lasts 1 s
    // At 0.75 s the callback would already have run if the sequence had kept the part's first
    // length of 0.5 s.
    StepFrames(3, 0.25f);
    EXPECT_EQ(calls, 0);
    Step(0.25f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.0f, 0.5f, 1.0f}));
}

// Runs a scaled and a real-time tween side by side while the time scale is 0.
TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensButNotRealTimeOnes) {
    std::vector<float> real;
    Track(0, 1, 1.0f).SetEase(Ease::Linear);
    Tween::Float(0, 1, 1.0f, [&](float v) { real.push_back(v); }).SetEase(Ease::Linear).SetRealTime();
    hearth::Time::SetTimeScale(0);
    StepFrames(2, 0.25f);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(real, (std::vector<float>{0.25f, 0.5f}));
    // The scaled tween takes up where it was frozen: its first value is 0.25, with nothing made up
    // for the two lost frames.
    hearth::Time::SetTimeScale(1);
    Step(0.25f);
    EXPECT_EQ(values, std::vector<float>{0.25f});
}

TEST_F(TweenTest, DelayWaitsBeforeTheFirstValue) {
    Track(0, 1, 0.5f).SetEase(Ease::Linear).SetDelay(0.5f);
    // The first frame falls inside the delay and gives no value.
    StepFrames(2, 0.25f);
    EXPECT_EQ(values, std::vector<float>{0.0f});  // reaches the start exactly at the end of the delay
    StepFrames(2, 0.25f);
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_EQ(completions, 1);
}

// The inner tween is made in the middle of an update. If that same update also moved it, it would
// gain a frame and show 0.25 too early.
TEST_F(TweenTest, ATweenMadeDuringTheTweenUpdateFirstMovesNextFrame) {
    std::vector<float> inner;
    Tween::Float(0, 1, 0.25f, [](float) {}).OnComplete([&] {
        Tween::Float(0, 1, 1.0f, [&](float v) { inner.push_back(v); }).SetEase(Ease::Linear);
    });
    Step(0.25f);
    EXPECT_TRUE(inner.empty());
    Step(0.25f);
    EXPECT_EQ(inner, std::vector<float>{0.25f});
}

// Each value type stops at half of its way: green at 0.25, z at 3 and the turn about y at 45
// degrees.
TEST_F(TweenTest, ColourVectorAndRotationValues) {
    hearth::Color colour;
    hearth::Vector3 vector;
    hearth::Quaternion rotation;
    Tween::Color({0, 0, 0, 0}, {1, 0.5f, 0.25f, 1}, 1.0f, [&](hearth::Color c) { colour = c; }).SetEase(Ease::Linear);
    Tween::Vector3({0, 0, 0}, {2, 4, 6}, 1.0f, [&](hearth::Vector3 v) { vector = v; }).SetEase(Ease::Linear);
    Tween::Rotation(hearth::IdentityRotation(), hearth::Euler(0, 90, 0), 1.0f,
                    [&](hearth::Quaternion q) { rotation = q; })
        .SetEase(Ease::Linear);
    StepFrames(2, 0.25f);
    EXPECT_NEAR(colour.g, 0.25f, 1e-5f);
    EXPECT_NEAR(colour.a, 0.5f, 1e-5f);
    EXPECT_NEAR(vector.z, 3.0f, 1e-5f);
    EXPECT_NEAR(hearth::ToEuler(rotation).y, 45.0f, 1e-3f);
}

// Complete gives the final value and runs the callback inside the call, with no step needed. The
// final value follows from the loops: with an even number of Yoyo loops it would be 0.
TEST_F(TweenTest, CompleteJumpsToTheEnd) {
    Tween tween = Track(0, 1, 1.0f).SetLoops(3, LoopType::Yoyo);
    Step(0.25f);
    tween.Complete();
    EXPECT_EQ(values.back(), 1.0f);  // three loops back and forth end at the far end
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tween.IsActive());
}

// Complete calls the update callback, which may call Complete again. Each tween must still
// complete exactly once, and the nested calls must come to an end.
TEST_F(TweenTest, CompleteFromItsOwnUpdateOrFromEachOtherEndsOnce) {
    // Its own update callback completes it, first in a frame's update, then by Complete().
    for (const bool byCall : {false, true}) {
        SCOPED_TRACE(byCall);
        values.clear();
        completions = 0;
        // Made anew in each round, so the second case does not start with a finished tween.
        Tween self;
        self = Tween::Float(0, 1, 1.0f, [&](float v) {
                   values.push_back(v);
                   self.Complete();
               }).OnComplete([this] { ++completions; });
        if (byCall) {
            self.Complete();
        } else {
            Step(0.25f);
        }
        EXPECT_EQ(values.back(), 1.0f);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(self.IsActive());
    }

    // Two tweens that complete each other from their update callbacks.
    Tween a, b;
    int aDone = 0, bDone = 0;
    float aLast = 0, bLast = 0;
    // Completing a updates a, which completes b, whose update asks a to complete again. That last
    // call has to do nothing, or the two would call each other without end.
    a = Tween::Float(0, 1, 1.0f, [&](float v) { aLast = v; b.Complete(); }).OnComplete([&] { ++aDone; });
    b = Tween::Float(0, 2, 1.0f, [&](float v) { bLast = v; a.Complete(); }).OnComplete([&] { ++bDone; });
    a.Complete();
    EXPECT_EQ(aDone, 1);
    EXPECT_EQ(bDone, 1);
    // Both reach their own end value, although b was completed from within a's callback.
    EXPECT_EQ(aLast, 1.0f);
    EXPECT_EQ(bLast, 2.0f);
    EXPECT_EQ(Tween::ActiveCount(), 0);

    // A completion callback that completes its own tween again.
    completions = 0;
    Tween again;
    // This OnComplete takes the place of the one set in Track. If both ran, the count below would
    // be 2.
    again = Track(0, 1, 1.0f).OnComplete([&] {
        ++completions;
        again.Complete();
    });
    again.Complete();
    EXPECT_EQ(completions, 1);
}

// Covers a link to an object, a link to a component and a null link, with the target destroyed
// both at the end of a frame and in the middle of an update.
TEST_F(TweenTest, ALinkedTweenDiesWithItsTarget) {
    hearth::SceneObject* target = hearth::SceneObject::Create("Target");
    Tween linked = Track(0, 1, 1.0f).SetLink(target);
    Tween free = Tween::Float(0, 1, 1.0f, [](float) {});
    Step(0.25f);
    ASSERT_FALSE(values.empty());
    // Noted before the destroy, so that the single extra value of the target's last frame can be
    // told apart.
    const std::size_t seen = values.size();
    hearth::Destroy(target);
    EXPECT_TRUE(linked.IsActive()) << "the object lives until the end of the frame";
    Step(0.25f); // moves once more; the destroy takes effect at the end of this frame
    const std::size_t afterDestroy = values.size();
    EXPECT_EQ(afterDestroy, seen + 1);
    Step(0.25f);
    EXPECT_EQ(values.size(), afterDestroy) << "no value after the target is gone";
    EXPECT_FALSE(linked.IsActive());
    linked.Complete();
    EXPECT_EQ(completions, 0) << "a killed tween never completes";
    // The tween without a link shows that only the linked one was killed.
    EXPECT_TRUE(free.IsActive());

    // Linked to a component: destroying its object kills the tween, and so does destroying
    // the target from the tween's own update callback.
    hearth::SceneObject* holder = hearth::SceneObject::Create("Holder");
    int updates = 0;
    Tween own = Tween::Float(0, 1, 1.0f, [&](float) {
                    ++updates;
                    // The target goes while its tween's callback is still running. The second step
                    // below shows that the callback is not called again, when holder would no
                    // longer be valid.
                    hearth::DestroyImmediate(holder);
                }).SetLink(holder->GetTransform());
    Step(0.25f);
    Step(0.25f);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(own.IsActive());
    // Completing a killed tween must do nothing, since its target is gone.
    own.Complete();

    // Linked to nothing: a plain tween.
    Tween unlinked = Tween::Float(0, 1, 1.0f, [](float) {}).SetLink(nullptr);
    // A null link must not be taken for a target that has been destroyed, which would kill the
    // tween in this step.
    Step(0.25f);
    EXPECT_TRUE(unlinked.IsActive());
}

}  // namespace
