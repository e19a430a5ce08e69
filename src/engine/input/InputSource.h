#pragma once
// A source of raw input: the SDL source, the scripted source of tests and bots, a replay.
// The input system asks each of its sources once per frame, in the Input phase, for what
// happened since the last time.
#include <vector>

#include "engine/input/InputEvent.h"

namespace hearth {

class InputSource {
public:
    virtual ~InputSource() = default;
    // Appends this frame's events to out, oldest first.
    virtual void Poll(std::vector<InputEvent>& out) = 0;
};

}  // namespace hearth
