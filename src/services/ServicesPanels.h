#pragma once
// The services' screens, built on an interface canvas: the daily reward (the seven days of the
// cycle, the claim, the time to the next day) and the shop (sleigh colours bought with coins).
// Both are full-screen modal panels, hidden until opened.
#include <vector>

#include "engine/Behaviour.h"
#include "ui/OptimizeScrollView.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "services/DailyReward.h"
#include "services/Items.h"

namespace chimney {

// The daily reward panel: shows the cycle each time it is shown; opens by itself at start-up
// when today's reward waits (`_openWhenClaimable`).
class DailyRewardScreen final : public hearth::Behaviour {
    HEARTH_COMPONENT(DailyRewardScreen)

public:
    struct Tile {
        hearth::Ref<hearth::Image> back;
        hearth::Ref<hearth::Label> day, coins, mark;
    };
    std::vector<Tile> _tiles;
    hearth::Ref<hearth::Button> _claim;
    hearth::Ref<hearth::Label> _claimText;
    bool _openWhenClaimable = true;

    void Open();
    void Close();
    void Refresh();

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleReward(const DailyRewardData&) { Refresh(); }
};

// Opens the daily reward panel at start-up when today's reward waits (on an object that is active).
class DailyRewardOpener final : public hearth::Behaviour {
    HEARTH_COMPONENT(DailyRewardOpener)

public:
    hearth::Ref<DailyRewardScreen> _screen;

protected:
    void OnStart() override;
};

// Grants what the daily rewards hold: coins.
class DailyRewardCoins final : public hearth::Component {
    HEARTH_COMPONENT(DailyRewardCoins)

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleReward(const DailyRewardData& reward);
};

// The shop: one card per catalogue item, its colour, name and a buy / use button; buying asks
// first and says when coins are short.
class ShopScreen;

// One card of the shop's list (a recycled view): the item's colour, name and buy / use button.
class ShopItemView final : public hearth::Behaviour, public IOptimizeScrollViewItem {
    HEARTH_COMPONENT(ShopItemView)

public:
    hearth::Ref<ShopScreen> _screen;
    hearth::Ref<hearth::Button> _button;
    hearth::Ref<hearth::Label> _caption, _name;
    hearth::Ref<hearth::Image> _back, _swatch;
    int32_t _id = 0;  // the item shown
    void OnUpdateItem(int index) override;
    void DeclareFields(hearth::FieldList& f) override {
        f("_screen", _screen)("_button", _button)("_caption", _caption)("_name", _name)("_back", _back)("_swatch", _swatch);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleClick();
};

class ShopScreen final : public hearth::Behaviour {
    HEARTH_COMPONENT(ShopScreen)

public:
    std::vector<ItemData> _catalogue;  // in list order
    hearth::Ref<OptimizeScrollView> _list;
    hearth::Ref<hearth::Label> _coins;

    void Open();
    void Close();
    // Re-binds the cards shown.
    void Refresh();
    // Binds a card to the catalogue's item `index`.
    void Show(ShopItemView& view, int index);
    // What a card's button does (a buy asks first; an owned item is put in use).
    void Choose(int32_t id);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleCoin(int32_t) { Refresh(); }
    void HandleItem(int32_t) { Refresh(); }
    void HandleSelected(const ItemData&) { Refresh(); }
};

// A coin counter (a gold coin and the number) that follows the coins.
class CoinCounter final : public hearth::Component {
    HEARTH_COMPONENT(CoinCounter)

public:
    hearth::Ref<hearth::Label> _text;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void Show(int32_t coins);
};

// The game's sleigh colours.
std::vector<ItemData> DefaultItemCatalogue();
// The seven days' coins.
std::vector<int32_t> DefaultDailyCoins();

DailyRewardScreen* BuildDailyRewardPanel(hearth::SceneObject* canvas);
ShopScreen* BuildShopPanel(hearth::SceneObject* canvas);
// A coin counter, placed by the caller.
CoinCounter* MakeCoinCounter(hearth::SceneObject* parent);

}  // namespace chimney
