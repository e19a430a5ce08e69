#include "engine/Time.h"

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
    if (seconds > 0) MutableTime().fixedDeltaTime = seconds;
}
float Time::TimeScale() { return MutableTime().timeScale; }
void Time::SetTimeScale(float scale) { MutableTime().timeScale = scale < 0 ? 0 : scale; }
double Time::Now() { return MutableTime().time; }
double Time::UnscaledNow() { return MutableTime().unscaledTime; }
double Time::RealtimeSinceStartup() { return MutableTime().realtime; }
int64_t Time::FrameCount() { return MutableTime().frameCount; }
int64_t Time::FixedStepCount() { return MutableTime().fixedStepCount; }
bool Time::InFixedStep() { return MutableTime().inFixedStep; }

}  // namespace hearth
