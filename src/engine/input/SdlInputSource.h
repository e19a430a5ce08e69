#pragma once
// Input from SDL's events: keys, mouse, wheel and fingers, turned into the module's raw
// events in pixels with the origin bottom-left. The input system hands it the events the
// engine's event pump collected; Poll gives them on in the Input phase.
#include <array>
#include <cstdint>

#include "engine/input/InputSource.h"
#include "engine/input/Keys.h"

union SDL_Event;

namespace hearth {

class SdlInputSource final : public InputSource {
public:
    SdlInputSource() { _queue.reserve(256); }
    void Handle(const SDL_Event& event);
    void Poll(std::vector<InputEvent>& out) override;

    // The module's code for an SDL key code; KeyCode::None for keys it does not know.
    static KeyCode FromSdlKey(int32_t sym);

private:
    int FingerSlot(int64_t fingerId, bool create);
    void ReleaseFinger(int slot);

    std::vector<InputEvent> _queue;
    static constexpr int SLOTS = 16;
    std::array<int64_t, SLOTS> _fingers{};
    std::array<bool, SLOTS> _fingerUsed{};
};

}  // namespace hearth
