#pragma once

#include "engine/Event.h"
#include "persistence/DateTime.h"
#include "persistence/UserDataRecord.h"

#include <cstdint>
#include <string_view>

namespace chimney {

// The daily-reward streak: when its current day was opened or claimed (local time, stored
// with its offset) and the streak's day number (1 on its first day).
class DailyRewardUserData final : public UserDataRecord<DailyRewardUserData> {
public:
    static constexpr std::string_view TYPE_NAME = "DailyRewardUserData";
    static constexpr std::string_view LAST_REWARD_TIME_KEY = "DailyRewardUserData.LAST_REWARD_TIME_KEY";
    static constexpr std::string_view REWARD_DAY_KEY = "DailyRewardUserData.REWARD_DAY_KEY";

    hearth::Event<DateTime> OnLastRewardTimeChanged;
    hearth::Event<std::int32_t> OnRewardDayChanged;

    DailyRewardUserData() = default;

    const DateTime& LastRewardTime() const { return _lastRewardTime; }
    // Compares by ticks alone: a value with the same ticks and another kind changes nothing.
    void SetLastRewardTime(const DateTime& value);
    std::int32_t RewardDay() const { return _rewardDay; }
    void SetRewardDay(std::int32_t value);

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    DateTime _lastRewardTime;
    std::int32_t _rewardDay = 0;
};

} // namespace chimney
