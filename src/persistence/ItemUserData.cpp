#include "persistence/ItemUserData.h"

#include "engine/Log.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"

#include <algorithm>
#include <optional>

namespace chimney {
namespace {

// Reads a JSON array of 32-bit integers; null reads as an empty list.
bool ParseIdList(const recordjson::Json& value, std::string_view name,
                 std::vector<std::int32_t>& list, std::string& error) {
    // Items are appended as they are read, so a failure midway leaves the earlier ones in `list`;
    // Load clears them for that reason.
    list.clear();
    if (value.is_null()) {
        return true;
    }
    if (!value.is_array()) {
        error = "member \"" + std::string(name) + "\": expected an array of integers";
        return false;
    }
    list.reserve(value.size());
    for (const auto& item : value) {
        const auto id = recordjson::ReadInt32(item, name, error);
        if (!id) {
            return false;
        }
        list.push_back(*id);
    }
    return true;
}

// A coin count: coins are earned and spent, never owed, so a negative count is no player's.
std::optional<std::int32_t> ReadCoin(const recordjson::Json& value, std::string_view name, std::string& error) {
    std::optional<std::int32_t> coin = recordjson::ReadInt32(value, name, error);
    if (coin && *coin < 0) {
        error = "member \"" + std::string(name) + "\": " + std::to_string(*coin) + " is not a coin count";
        return std::nullopt;
    }
    return coin;
}

} // namespace

void ItemUserData::SetCoin(std::int32_t value) { Assign(_coin, value, COIN_KEY, OnCoinChanged); }

bool ItemUserData::ContainPurchasedItem(std::int32_t id) const {
    return std::find(_purchasedItemsID.begin(), _purchasedItemsID.end(), id) != _purchasedItemsID.end();
}

void ItemUserData::AddPurchasedItem(std::int32_t id) {
    // An identifier already owned returns before the push, which keeps the list free of duplicates
    // and avoids rewriting the store.
    if (ContainPurchasedItem(id)) {
        return;
    }
    _purchasedItemsID.push_back(id);
    if (_isMain) {
        StoreList();
    }
}

// Writes without looking at `_isMain`, so each caller has to check it first.
void ItemUserData::StoreList() const {
    EncryptedPlayerPrefs::SetString(PURCHASED_ITEMS_ID_KEY, recordjson::Json(_purchasedItemsID).dump());
}

void ItemUserData::Save() {
    if (!_isMain) {
        return;
    }
    EncryptedPlayerPrefs::SetInt(COIN_KEY, _coin);
    StoreList();
}

void ItemUserData::Load() {
    _coin = EncryptedPlayerPrefs::GetInt(COIN_KEY, 0);
    _purchasedItemsID.clear();
    _hasPurchasedItemsID = true;
    const std::string text = EncryptedPlayerPrefs::GetString(PURCHASED_ITEMS_ID_KEY, "");
    // Empty text is not valid JSON and would make parse throw, so it counts as an empty list and
    // logs no error.
    if (text.empty()) {
        return;
    }
    std::string error;
    try {
        if (!ParseIdList(recordjson::Json::parse(text), "_purchasedItemsID", _purchasedItemsID, error)) {
            // For [3,7,"x"] the list already holds 3 and 7 here; clearing it prevents a half-read
            // list from passing as the owned items.
            _purchasedItemsID.clear();
            hearth::Log::Error("ItemUserData: cannot read the owned items: " + error);
        }
    } catch (const std::exception& e) {
        _purchasedItemsID.clear();
        hearth::Log::Error(std::string("ItemUserData: cannot read the owned items: ") + e.what());
    }
}

void ItemUserData::CopyFrom(const IUserData* other) {
    // The cast yields null both for a null `other` and for a record of another class.
    const auto* data = dynamic_cast<const ItemUserData*>(other);
    if (data == nullptr) {
        return;
    }
    SetCoin(data->_coin);
    if (data->_hasPurchasedItemsID) {
        _purchasedItemsID = data->_purchasedItemsID;
        if (_isMain) {
            StoreList();
        }
    }
}

void ItemUserData::WriteExport(nlohmann::ordered_json& element) const {
    // An ordered_json keeps insertion order, so the order of these two assignments is the member
    // order in the text.
    element["_purchasedItemsID"] = _purchasedItemsID;
    element["Coin"] = _coin;
}

bool ItemUserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    if (const auto* list = recordjson::Find(element, "_purchasedItemsID")) {
        if (!ParseIdList(*list, "_purchasedItemsID", _purchasedItemsID, error)) {
            return false;
        }
        _hasPurchasedItemsID = !list->is_null();
    }
    return recordjson::Member(element, "Coin", ReadCoin,
                              [this](std::int32_t v) { SetCoin(v); }, error);
}

} // namespace chimney
