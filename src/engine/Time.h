#pragma once
// Time as the frame sees it. One frame's scaled step is min(unscaled step, 1/3 s) × time
// scale; physics steps are fixed (0.02 s by default). During a physics step DeltaTime reads
// the fixed step.
#include <cstdint>

namespace hearth {

class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float TimeScale();
    // Negative scales are refused (clamped to 0).
    static void SetTimeScale(float scale);
    // Scaled seconds since start.
    static double Now();
    // Unscaled seconds since start (advances while paused).
    static double UnscaledNow();
    // Real seconds since start: the real clock, or the hand-stepped clock's unscaled total.
    static double RealtimeSinceStartup();
    static int64_t FrameCount();
    // Physics steps run since start.
    static int64_t FixedStepCount();
    static float MaximumDeltaTime() { return 1.0f / 3.0f; }
    // The most game time physics steps may cover in one frame (1/3 s by default, never less
    // than one fixed step): a long frame or a large time scale drops the backlog beyond it
    // instead of running thousands of steps.
    static float MaximumAllowedTimestep();
    static void SetMaximumAllowedTimestep(float seconds);
    static int64_t MaximumFixedStepsPerFrame();
    static bool InFixedStep();
};

// The clock state the engine advances; tests and the headless game step it by hand.
struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1;
    float maximumAllowedTimestep = 1.0f / 3.0f;
    double time = 0;
    double unscaledTime = 0;
    double realtime = 0;
    double fixedAccumulator = 0;
    int64_t frameCount = 0;
    int64_t fixedStepCount = 0;
    bool inFixedStep = false;
};
TimeState& MutableTime();

}  // namespace hearth
