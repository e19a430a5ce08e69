#pragma once
// What an object under the finger implements to take a raycaster's gestures (positions are
// screen pixels, origin bottom-left). Implemented by components: a raycaster finds it on the
// object of the collider its ray hits.
#include "engine/Math.h"

namespace chimney {

class IRaycastTarget {
public:
    virtual ~IRaycastTarget() = default;
    virtual void BeginDrag(hearth::Vector2 position) = 0;
    virtual void Dragging(hearth::Vector2 position, hearth::Vector2 deltaPosition) = 0;
    virtual void EndDrag(hearth::Vector2 position, hearth::Vector2 deltaPosition) = 0;
    virtual void DoubleTouch(hearth::Vector2 position) = 0;
};

}  // namespace chimney
