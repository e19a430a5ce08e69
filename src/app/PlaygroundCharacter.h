#pragma once
// The playground's character area, at the right of the yard: a little walker crosses a bumpy
// slope with its feet put on the ground by the IK pass (IKFootRaycast) and its head turned to
// the mouse (IKLookAtForward); gift boxes can be tapped (a hop) and dragged with the mouse or a
// finger (TouchDragger and Raycaster); a wall between the camera and the walker turns
// see-through while it hides the walker (TransparentRaycaster on the camera). With `autoplay` a
// script moves the mouse, drags one gift and taps another through scripted input.
#include "app/PlaygroundDemo.h"

namespace hearth {
class Camera;
class SceneObject;
}  // namespace hearth

namespace chimney::app {

// The layer of the see-through wall: the camera's sweep looks at it alone, the feet's rays and
// the finger's ray pass it by.
constexpr int PLAYGROUND_OCCLUDER_LAYER = 13;

void AddCharacterArea(const PlaygroundLayout& yard, hearth::Camera& camera, bool autoplay);

// The walker alone (bones, look, animator with an IK layer, feet and head drivers), facing +x.
hearth::SceneObject* CreateWalker();

}  // namespace chimney::app
