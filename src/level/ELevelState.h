#pragma once
// The level state machine's states.
#include <cstdint>

namespace chimney {

enum class ELevelState : std::int32_t {
    None = 0,            // before initialisation, and after ResetAll
    Home = 1,            // home screen
    Tutorial = 2,        // the guided tutorial runs
    Play = 3,            // a level is being played
    Pause = 4,           // play paused; time scale 0
    BeforeComplete = 5,  // the level has ended and a completion delay is running
    Complete = 6,        // the level is won
    GameOver0 = 7,       // lost; a revive by rewarded video is offered, with a countdown
    WatchAds = 8,        // the rewarded video is being shown
    GameOver1 = 9,       // lost for good
};

const char* ToString(ELevelState state);

}  // namespace chimney
