#pragma once
// One row of the difficulty ladder: how many houses a level needs, how fast the reindeer may
// run and how many points a served house is worth. Read-only data shared by the game.
#include <cstdint>

namespace chimney {

struct DifficultData {
    int32_t HouseCount = 0;
    float ReindeerMaxSpeed = 0;  // units per second
    int32_t ScoreMultiplier = 0;

    bool operator==(const DifficultData&) const = default;
};

}  // namespace chimney
