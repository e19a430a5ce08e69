#pragma once
// Pictures for the interface, painted at run time from signed distance functions: flat white
// icons (tinted by their image), pills and rings for bars and countdowns. Painting happens once
// per picture when the screens are built; nothing is read from files.
#include <memory>

#include "engine/ui/UiTypes.h"

namespace chimney::paint {

using hearth::Color;
using hearth::UiSprite;
using hearth::UiTexture;
using hearth::Vector2;

enum class Icon {
    Pause, Play, Home, Gear, Music, MusicOff, Sound, SoundOff, Vibrate, VibrateOff, Video, Close, Hand, Retry, Next, Shield
};

// A square white icon on a transparent ground, `size` pixels, with an optional dark outline
// (in pixels) so it reads on any background.
std::shared_ptr<UiSprite> MakeIcon(Icon icon, int size = 128, float outline = 0);
// A horizontal pill (fully rounded ends) of exactly this size, white; filled horizontally it
// keeps its round ends.
std::shared_ptr<UiSprite> MakePill(int width, int height);
// A ring of `thickness` pixels, white, for radial fills.
std::shared_ptr<UiSprite> MakeRing(int size, float thickness);
// A switch of this size: a pill track with a round knob at the right (on) or the left (off),
// in the given colours.
std::shared_ptr<UiSprite> MakeSwitch(int width, int height, bool on, Color track, Color knob);
// A vertical gradient from `top` to `bottom`, for backgrounds (stretched).
std::shared_ptr<UiSprite> MakeGradient(Color top, Color bottom, int height = 64);

}  // namespace chimney::paint
