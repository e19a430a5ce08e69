/*
 * Keeps the engine's clock in one process-wide record: the readers return its fields and the
 * setters filter bad numbers before storing them. Code that advances the clock writes through
 * MutableTime directly, past those checks.
 */
#include "engine/Time.h"

#include <algorithm>
#include <cmath>

namespace hearth {

TimeState& MutableTime() {
    static TimeState state;
    return state;
}

float Time::DeltaTime() {
    const TimeState& t = MutableTime();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::UnscaledDeltaTime() { return MutableTime().unscaledDeltaTime; }
float Time::FixedDeltaTime() { return MutableTime().fixedDeltaTime; }
void Time::SetFixedDeltaTime(float seconds) {
    if (std::isfinite(seconds) && seconds > 0) MutableTime().fixedDeltaTime = seconds;
}
float Time::TimeScale() { return MutableTime().timeScale; }
// Zero, negative, NaN and infinite scales all store 0, unlike the two step setters, which keep the
// old value.
void Time::SetTimeScale(float scale) { MutableTime().timeScale = std::isfinite(scale) && scale > 0 ? scale : 0; }
float Time::MaximumAllowedTimestep() { return MutableTime().maximumAllowedTimestep; }
void Time::SetMaximumAllowedTimestep(float seconds) {
    if (std::isfinite(seconds) && seconds > 0) MutableTime().maximumAllowedTimestep = seconds;
}
int64_t Time::MaximumFixedStepsPerFrame() {
    const TimeState& t = MutableTime();
    // The small subtraction absorbs float rounding: 0.1 / 0.02 comes out just above 5 and would
    // otherwise round up to 6. The defaults give 16.67, so 17 steps.
    double steps = std::ceil(static_cast<double>(t.maximumAllowedTimestep) / t.fixedDeltaTime - 1e-4);
    return static_cast<int64_t>(std::clamp(steps, 1.0, 1e6));
}
double Time::Now() { return MutableTime().time; }
double Time::UnscaledNow() { return MutableTime().unscaledTime; }
double Time::RealtimeSinceStartup() { return MutableTime().realtime; }
int64_t Time::FrameCount() { return MutableTime().frameCount; }
int64_t Time::FixedStepCount() { return MutableTime().fixedStepCount; }
bool Time::InFixedStep() { return MutableTime().inFixedStep; }

}  // namespace hearth
