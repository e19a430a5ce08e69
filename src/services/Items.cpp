/*
 * Keeps the coin balance and the owned items in the player's record and acts on changes to them.
 * The manager looks an item up in the catalogue, checks price and ownership, writes the result and
 * then raises an event. Level events feed coins in through the reward component, and the tint
 * component repaints when the selection changes. Without a record the balance reads 0, coin
 * changes are dropped and only free items count as owned.
 */
#include "services/Items.h"

#include <limits>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/render/Renderer.h"
#include "level/LevelManager.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/ItemUserData.h"
#include "persistence/UserDataManager.h"

namespace chimney {

// ---- the manager

void ItemManager::InitCore() {
    MonoSingleton::InitCore();
    if (UserDataManager* records = UserDataManager::Instance()) _itemUserData = records->GetData<ItemUserData>();
    if (!_itemUserData) hearth::Log::Error("ItemManager: no live ItemUserData; coins and items are not kept");
}

int32_t ItemManager::Coin() const { return _itemUserData ? _itemUserData->Coin() : 0; }

void ItemManager::SetCoin(int32_t coin) {
    if (_itemUserData) _itemUserData->SetCoin(coin);
}

void ItemManager::AddCoin(int32_t amount) {
    if (amount <= 0 || !_itemUserData) return;
    const int32_t coin = _itemUserData->Coin();
    // Compared by subtraction because the sum itself could overflow; amount is positive here, so
    // the subtraction can't. With 2147483640 coins, adding 10 gives the maximum, 2147483647.
    SetCoin(coin > std::numeric_limits<int32_t>::max() - amount ? std::numeric_limits<int32_t>::max() : coin + amount);
}

// The pointer leads into the catalogue vector, so it holds only until that vector changes. With
// duplicate identifiers the first entry wins.
const ItemData* ItemManager::GetItemData(int32_t id) const {
    for (const ItemData& item : _itemDatas)
        if (item.ID == id) return &item;
    return nullptr;
}

bool ItemManager::IsPurchased(const ItemData& itemData) const {
    // Comes before the record is consulted, so free items are owned even without one.
    if (itemData.Coin <= 0) return true;
    return _itemUserData && _itemUserData->ContainPurchasedItem(itemData.ID);
}

bool ItemManager::IsPurchased(int32_t id) const {
    const ItemData* item = GetItemData(id);
    return item && IsPurchased(*item);
}

bool ItemManager::Purchase(const ItemData& itemData) {
    // An item already owned reports success with no charge and no event.
    if (IsPurchased(itemData)) return true;
    if (!_itemUserData || _itemUserData->Coin() < itemData.Coin) return false;
    const int32_t id = itemData.ID;  // the entry may go with a listener of the coin change
    _itemUserData->SetCoin(_itemUserData->Coin() - itemData.Coin);
    _itemUserData->AddPurchasedItem(id);
    // Raised last, so a listener already finds the price taken and the item owned. With 50 coins
    // and a price of 30 it sees 20.
    OnPurchased.Raise(id);
    return true;
}

bool ItemManager::Purchase(int32_t id) {
    const ItemData* item = GetItemData(id);
    return item && Purchase(*item);
}

const ItemData* ItemManager::SelectedItem() const {
    // The smallest integer means nothing was stored; 0 wouldn't do, being the default ID of an
    // entry. The fallback below is returned but not written back.
    const int32_t stored = EncryptedPlayerPrefs::GetInt(SELECTED_ITEM_ID_KEY, std::numeric_limits<int32_t>::min());
    if (const ItemData* item = GetItemData(stored); item && IsPurchased(*item)) return item;
    for (const ItemData& item : _itemDatas)
        if (IsPurchased(item)) return &item;
    return nullptr;
}

bool ItemManager::SelectItem(int32_t id) {
    const ItemData* item = GetItemData(id);
    if (!item || !IsPurchased(*item)) return false;
    // Both pointers lead into the same catalogue, so equality means the item is already in use,
    // and nothing is stored or raised.
    if (SelectedItem() == item) return true;
    // Stored before the event, because ItemTint answers it by asking SelectedItem again.
    EncryptedPlayerPrefs::SetInt(SELECTED_ITEM_ID_KEY, id);
    OnSelectedItemChanged.Raise(*item);
    return true;
}

// ---- earning

void CoinRewards::OnEnabled() {
    // Starts from the present score, so enabling in mid-level doesn't pay for points already made.
    _lastScore = LevelManager::HasInstance(false) ? LevelManager::Instance()->ProgressScore() : 0;
    LevelManager::OnProgressScoreChanged.Add(this, &CoinRewards::HandleScoreChanged);
    LevelManager::OnStateEntered.Add(this, &CoinRewards::HandleStateEntered);
}

void CoinRewards::OnDisabled() {
    LevelManager::OnProgressScoreChanged.Remove(this, &CoinRewards::HandleScoreChanged);
    LevelManager::OnStateEntered.Remove(this, &CoinRewards::HandleStateEntered);
}

void CoinRewards::HandleScoreChanged(int64_t score) {
    const bool rose = score > _lastScore;
    // Updated before the state check, so a rise outside play is never paid later, and a drop sets
    // the new base. A rise from 3 to 5 in one event pays _coinsPerHouse once.
    _lastScore = score;
    if (!rose || !LevelManager::HasInstance(false) || LevelManager::Instance()->State() != ELevelState::Play) return;
    if (ItemManager* items = ItemManager::Instance()) items->AddCoin(_coinsPerHouse);
}

void CoinRewards::HandleStateEntered(ELevelState state) {
    if (state != ELevelState::Complete) return;
    if (ItemManager* items = ItemManager::Instance()) items->AddCoin(_levelBonus);
}

// ---- the look

void ItemTint::OnEnabled() {
    Apply();
    ItemManager::OnSelectedItemChanged.Add(this, &ItemTint::HandleSelected);
}

void ItemTint::OnDisabled() { ItemManager::OnSelectedItemChanged.Remove(this, &ItemTint::HandleSelected); }

void ItemTint::Apply() {
    ItemManager* items = ItemManager::Instance();
    const ItemData* item = items ? items->SelectedItem() : nullptr;
    if (!item) return;
    // A renderer's own copies are named "<name> (Instance)".
    auto matches = [this](const hearth::MaterialPtr& m) {
        if (!m) return false;
        if (_materialName.empty()) return true;
        const std::string& name = m->GetName();
        return name == _materialName || name == _materialName + " (Instance)";
    };
    for (hearth::Renderer* renderer : GetSceneObject()->GetComponentsInChildren<hearth::Renderer>(true)) {
        // The shared materials are tested first, because GetMaterials gives the renderer its own
        // copies; renderers without a match go on sharing theirs.
        bool any = false;
        for (const auto& shared : renderer->SharedMaterials()) any = any || matches(shared);
        if (!any) continue;
        for (const auto& material : renderer->GetMaterials())
            if (matches(material)) material->SetColor(item->Tint);
    }
}

}  // namespace chimney
