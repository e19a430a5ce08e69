#pragma once

#include "engine/Event.h"
#include "persistence/UserDataRecord.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace chimney {

// The player's coins and owned items (identifiers in the order bought, no duplicates).
class ItemUserData final : public UserDataRecord<ItemUserData> {
public:
    static constexpr std::string_view TYPE_NAME = "ItemUserData";
    static constexpr std::string_view COIN_KEY = "ItemUserData.COIN_KEY";
    static constexpr std::string_view PURCHASED_ITEMS_ID_KEY = "ItemUserData.PURCHASED_ITEMS_ID_KEY";

    hearth::Event<std::int32_t> OnCoinChanged;

    ItemUserData() = default;

    std::int32_t Coin() const { return _coin; }
    void SetCoin(std::int32_t value);
    bool ContainPurchasedItem(std::int32_t id) const;
    // Appends an identifier not yet owned and, on the live record, stores the list.
    void AddPurchasedItem(std::int32_t id);
    const std::vector<std::int32_t>& PurchasedItemsID() const { return _purchasedItemsID; }

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    void StoreList() const;

    std::vector<std::int32_t> _purchasedItemsID;
    // Only an element read from an export can lack the list (a null member); CopyFrom then
    // keeps the own list.
    bool _hasPurchasedItemsID = true;
    std::int32_t _coin = 0;
};

} // namespace chimney
