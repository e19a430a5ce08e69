#pragma once
// The animation and particle showcase of the start scene: a skinned reindeer built in code
// that runs its controller (a blend tree on "Speed", and "Dance" / "No" / "Default"
// triggers that follow the level flow; its head looks at the latest firework through the IK
// pass), and fireworks: rockets that rise and burst into sparks with a coloured crackle.
// Both keep pace with the camera along the street.
#include <memory>

#include "engine/anim/AnimatorController.h"

namespace hearth {
class SceneObject;
}

namespace chimney::app {

// The reindeer's controller: "Locomotion" (idle, walk, run on "Speed"), "Dance" and "Sad".
std::shared_ptr<hearth::AnimatorController> MakeReindeerController();
// A reindeer with a skinned mesh over its bones and an Animator running the controller.
hearth::SceneObject* CreateSkinnedReindeer();
// A firework launcher: a looping rocket system whose rockets die into sparks, whose sparks
// sometimes die into a crackle.
hearth::SceneObject* CreateFireworks();
// Both, following the main camera.
void BuildAnimationShowcase();

}  // namespace chimney::app
