#pragma once
// `--demo playground`: a winter yard where the toolbox's physics pieces play. A rope with a
// lantern swings from a post, a jelly snowball wobbles, a trajectory preview bounces off the
// yard's walls as the mouse aims, a click blows a snowman apart (a second click puts it back
// together), and a 2D rope hangs in a corner of the window through the 2D world. With
// `autoplay` a script aims and clicks through scripted input, so headless runs show it all.
//
// The yard's layout is given to the areas other files add (one call each, at the end of
// BuildPlaygroundDemo), so each showcase keeps its code in its own file.
#include <filesystem>

#include "engine/Math.h"

namespace chimney::app {

struct PlaygroundLayout {
    float groundY = 0;                    // the snow's top
    float halfWidth = 9;                  // the yard spans x -halfWidth..halfWidth
    float backZ = 7;                      // the back wall's front face
    hearth::Vector3 postFoot{-5.5f, 0, 3};
    hearth::Vector3 snowman{2.5f, 0, 3.5f};
    hearth::Vector3 snowball{-1.5f, 0, 2.5f};
    hearth::Vector3 launch{-7.5f, 1, 0.5f};   // where the trajectory preview starts
    hearth::Vector3 characterArea{6.5f, 0, 2};  // free ground at the right for a character
};

void BuildPlaygroundDemo(const std::filesystem::path& assetsDir, bool autoplay);

}  // namespace chimney::app
