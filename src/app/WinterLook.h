#pragma once
// The winter night of the street, shared by the game and the street view: the sky, fog and
// ambient light, the main camera, the moonlight, and falling snow in two depths that follows
// the camera.
#include <cstdint>

#include "engine/Math.h"
#include "engine/ui/Layout.h"

namespace hearth {
struct Color;
class Camera;
class Label;
class SceneObject;
class Transform;
}  // namespace hearth

namespace chimney::app {

// An opaque colour from 0xRRGGBB, as the scenes write their palettes.
hearth::Color Rgb(uint32_t rgb);

// A text of a scene's heads-up canvas, anchored and pivoted at `anchor`, with the game's text
// shadow: the demos' titles, hints and counters.
hearth::Label* OverlayText(hearth::SceneObject* canvas, const char* name, hearth::Vector2 anchor, hearth::Vector2 position,
                           hearth::Vector2 size, float fontSize, hearth::TextAnchor align);

// Sky gradient, stars and moon, distance fog toward the horizon colour, a cool ambient light.
void ApplyWinterNight();
// The night's fog (and shadows) are measured from the camera: a camera that stands `extra`
// units further from the street than the look was made for takes them that much further out,
// so the street keeps its look (and does not vanish in the fog on a narrow screen).
void FollowCameraDistance(float extra);
// The "MainCamera": field of view 40, looking along +z and a little down, clearing to the sky.
hearth::Camera* CreateMainCamera();
// The moon's directional light with soft shadows.
void CreateMoonlight();
// Snow that falls in front of and behind the street, kept around `follow` on x.
void CreateSnow(hearth::Transform* follow);

}  // namespace chimney::app
