/*
 * Keeps a reward time and a day number in memory and moves them to and from the encrypted
 * preferences and an export JSON object. CopyFrom and ReadExport go through the two setters, which
 * hand field, key and event to Assign, while Load writes the fields directly.
 */
#include "persistence/DailyRewardUserData.h"

#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"

namespace chimney {

void DailyRewardUserData::SetLastRewardTime(const DateTime& value) {
    Assign(_lastRewardTime, value, LAST_REWARD_TIME_KEY, OnLastRewardTimeChanged);
}

void DailyRewardUserData::SetRewardDay(std::int32_t value) {
    Assign(_rewardDay, value, REWARD_DAY_KEY, OnRewardDayChanged);
}

void DailyRewardUserData::Save() {
    // A record not marked main writes nothing to the store.
    if (!_isMain) {
        return;
    }
    EncryptedPlayerPrefs::SetDateTime(LAST_REWARD_TIME_KEY, _lastRewardTime);
    EncryptedPlayerPrefs::SetInt(REWARD_DAY_KEY, _rewardDay);
}

void DailyRewardUserData::Load() {
    _lastRewardTime = EncryptedPlayerPrefs::GetDateTime(LAST_REWARD_TIME_KEY, DateTime());
    _rewardDay = EncryptedPlayerPrefs::GetInt(REWARD_DAY_KEY, 0);
}

void DailyRewardUserData::CopyFrom(const IUserData* other) {
    // The cast gives null for a null pointer or another record type, and then nothing is copied.
    const auto* data = dynamic_cast<const DailyRewardUserData*>(other);
    if (data == nullptr) {
        return;
    }
    SetLastRewardTime(data->_lastRewardTime);
    SetRewardDay(data->_rewardDay);
}

void DailyRewardUserData::WriteExport(nlohmann::ordered_json& element) const {
    element["LastRewardTime"] = recordjson::WriteDateTime(_lastRewardTime);
    element["RewardDay"] = _rewardDay;
}

bool DailyRewardUserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    using namespace recordjson;
    // The && stops at the first false, so RewardDay is not read after LastRewardTime fails.
    return Member(element, "LastRewardTime", ReadDateTime,
                  [this](const DateTime& v) { SetLastRewardTime(v); }, error) &&
           Member(element, "RewardDay", ReadInt32, [this](std::int32_t v) { SetRewardDay(v); }, error);
}

} // namespace chimney
