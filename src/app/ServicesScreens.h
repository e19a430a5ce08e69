#pragma once
// The player services on the game's screens: every text follows the language (labels, button
// captions and the formats of the level and score texts), a language choice on the settings
// screen, a share button on the complete screen, the coin counter, the shop and the daily
// reward on the home screen, and the popups above everything. The daily reward opens by itself
// on a new calendar day.
#include "app/GameScreens.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Selectable.h"

namespace chimney {
class DailyRewardScreen;
class ShopScreen;
class PopupManager;
}  // namespace chimney

namespace chimney::app {

struct ServicesScreens {
    DailyRewardScreen* dailyReward = nullptr;
    ShopScreen* shop = nullptr;
    PopupManager* popups = nullptr;
    hearth::Dropdown* language = nullptr;
    hearth::Button* share = nullptr;
};

// Call once after BuildGameScreens, with the player services' managers in the scene.
ServicesScreens AttachPlayerServices(GameScreens& screens);

// Makes every text below `root` follow the language: labels and button captions whose text is
// an English key, and the formats of the level, score, best-score and rank texts. Safe to call
// again for elements added later (those already taken are left as they are).
void LocalizeScreenTexts(hearth::SceneObject& root);

}  // namespace chimney::app
