/*
 * Sets engine-wide options and starts the tweening and dispatcher services when the component is
 * created, with the random seed computed from the clock.
 */
#include "core/DefaultConfig.h"

#include <chrono>
#include <ctime>

#include "engine/Application.h"
#include "engine/Dispatcher.h"
#include "engine/Random.h"
#include "engine/tween/Tween.h"

namespace chimney {

int32_t DefaultConfig::ClockSeed() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets: 2024-03-05 10:20:30.400 UTC
    // gives 2024+3+5+10+20+30+400 = 2492.
    return (utc.tm_year + 1900) + (utc.tm_mon + 1) + utc.tm_mday + utc.tm_hour + utc.tm_min + utc.tm_sec +
           static_cast<int32_t>(ms);
}

void DefaultConfig::OnCreated() {
    hearth::Application::SetTargetFrameRate(60);
    hearth::Random::InitState(ClockSeed());
    hearth::Application::SetMultiTouchEnabled(_multiTouchEnabled);
    hearth::Tween::Init();
    hearth::Dispatcher::Init();
}

}  // namespace chimney
