#pragma once
// Santa's animation controller, built in code: the triggers "Idle", "Aim", "Throw", "Laugh" and
// "Sad", each leading from any state to its own clip. Clips move the nodes of the Santa model
// (Body, Head, ArmL, ArmR) found below `modelPath` from the animator's object.
#include <memory>
#include <string>

#include "engine/anim/AnimatorController.h"

namespace chimney::app {

std::shared_ptr<hearth::AnimatorController> MakeSantaController(const std::string& modelPath);

}  // namespace chimney::app
