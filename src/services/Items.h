#pragma once
// Coins and owned items. ItemManager holds the catalogue (ItemData entries) and performs buys
// against ItemUserData: an item is bought by spending its price once and owned for good; a
// price of 0 or less makes it free and owned from the start. Buying with too few coins, or an
// unknown identifier, changes nothing. The game's items are sleigh colours: the item in use is
// remembered, and ItemTint paints a renderer with it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "level/ELevelState.h"

namespace chimney {

class ItemUserData;

struct ItemData {
    int32_t ID = 0;
    int32_t Coin = 0;      // the price; 0 or less: free and owned from the start
    std::string Name;      // a key of the translation tables
    hearth::Color Tint{1, 1, 1, 1};
};

class ItemManager final : public MonoSingleton<ItemManager> {
    HEARTH_COMPONENT(ItemManager)

public:
    static constexpr std::string_view SELECTED_ITEM_ID_KEY = "ItemManager.SELECTED_ITEM_ID_KEY";
    // A buy that spent coins (the item's identifier).
    static inline hearth::StaticEvent<int32_t> OnPurchased;
    // The item in use changed.
    static inline hearth::StaticEvent<const ItemData&> OnSelectedItemChanged;

    std::vector<ItemData> _itemDatas;

    int32_t Coin() const;
    void SetCoin(int32_t coin);
    // Adds earned coins, saturating at the top of the range; amounts of 0 or less do nothing.
    void AddCoin(int32_t amount);

    const ItemData* GetItemData(int32_t id) const;
    bool IsPurchased(const ItemData& itemData) const;
    bool IsPurchased(int32_t id) const;
    bool Purchase(const ItemData& itemData);
    bool Purchase(int32_t id);

    // The owned item in use (stored); the first owned catalogue entry when none was chosen or
    // the stored one is not owned; null with an empty catalogue.
    const ItemData* SelectedItem() const;
    // Puts an owned item in use; false (nothing changes) for one not owned.
    bool SelectItem(int32_t id);

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_itemDatas", _itemDatas);
    }

protected:
    void InitCore() override;
    void OnDestroyed() override { _itemUserData = nullptr; }

private:
    ItemUserData* _itemUserData = nullptr;
};

// The coins the game pays: COINS_PER_HOUSE for every house served while a level is played
// (each rise of the level's score), LEVEL_BONUS when a level is completed.
class CoinRewards final : public hearth::Component {
    HEARTH_COMPONENT(CoinRewards)

public:
    int32_t _coinsPerHouse = 1;
    int32_t _levelBonus = 10;
    void DeclareFields(hearth::FieldList& f) override { f("_coinsPerHouse", _coinsPerHouse)("_levelBonus", _levelBonus); }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleScoreChanged(int64_t score);
    void HandleStateEntered(ELevelState state);
    int64_t _lastScore = 0;
};

// Paints the renderers on its object and below with the tint of the item in use: the materials
// named `_materialName` (every material when it is empty). Each renderer gets its own material
// copies, so shared materials never change.
class ItemTint final : public hearth::Component {
    HEARTH_COMPONENT(ItemTint)

public:
    std::string _materialName;
    void DeclareFields(hearth::FieldList& f) override { f("_materialName", _materialName); }
    void Apply();

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleSelected(const ItemData&) { Apply(); }
};

}  // namespace chimney
