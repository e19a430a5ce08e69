#pragma once
// The global engine settings, applied when its component is created in the start scene:
// 60 frames per second, the shared random generator seeded from the clock, multi-touch, the
// tweening library and the main-thread dispatcher.
#include <cstdint>

#include "engine/Behaviour.h"

namespace chimney {

class DefaultConfig : public hearth::Behaviour {
    HEARTH_COMPONENT(DefaultConfig)
public:
    bool _multiTouchEnabled = false;
    void DeclareFields(hearth::FieldList& f) override { f("_multiTouchEnabled", _multiTouchEnabled); }
    // The seed of the shared random generator: year + month + day + hour + minute + second +
    // millisecond of the current UTC date and time.
    static int32_t ClockSeed();

protected:
    void OnCreated() override;
};

}  // namespace chimney
