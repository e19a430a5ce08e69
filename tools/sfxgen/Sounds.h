#pragma once
// Every sound the generator makes.
#include "Synth.h"

namespace sfx {

Buffer Whoosh();
Buffer Chime();
Buffer Fanfare();
Buffer Missed();
Buffer FireworkBurst();
Buffer FireworkCrackle();
Buffer Click();

Stereo JingleBellsLoop();
Stereo DeckTheHallsLoop();

}  // namespace sfx
