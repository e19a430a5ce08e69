#pragma once

#include "engine/Event.h"
#include "persistence/UserDataRecord.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace chimney {

// The player's level progress: for every level reached, the best stars earned in it (0 for
// a level unlocked but not yet won). Derives the highest level reached and the total of stars.
// One of the player records (made, marked main and loaded by UserDataManager).
class LevelUserData final : public UserDataRecord<LevelUserData> {
public:
    struct Data {
        std::int32_t Level = 0;
        std::int32_t Star = 0;
        Data() = default;
        Data(std::int32_t level, std::int32_t star) : Level(level), Star(star) {}
        bool operator==(const Data&) const = default;
    };

    static constexpr std::string_view TYPE_NAME = "LevelUserData";
    static constexpr std::string_view DATAS_KEY = "LevelUserData.DATAS_KEY";
    static constexpr std::int32_t DEFAULT_HIGHEST_LEVEL = 1;

    hearth::Event<std::int32_t> OnHighestLevelChanged;
    hearth::Event<std::int32_t> OnTotalStarChanged;

    LevelUserData() = default;

    // The largest level in the list, or DEFAULT_HIGHEST_LEVEL when it is empty (0 before the
    // first load or derivation).
    std::int32_t HighestLevel() const { return _hightestLevel; }
    std::int32_t TotalStar() const { return _totalStar; }
    // The entries, sorted by ascending level.
    const std::vector<Data>& Datas() const { return _datas; }

    // Stars of the first entry of `level`; 0 when there is none.
    std::int32_t GetStar(std::int32_t level) const;
    // Appends a new level whatever `star` is, or raises an existing level's stars when `star`
    // is higher; the live record then stores the list; then highest level and total follow.
    void UpdateLevel(std::int32_t level, std::int32_t star);
    // The level after the highest; at the largest level that is the highest itself.
    void IncreaseHighestLevel() { UpdateLevel(NextLevel(HighestLevel()), 0); }
    static std::int32_t NextLevel(std::int32_t level) {
        return level < std::numeric_limits<std::int32_t>::max() ? level + 1 : level;
    }

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    void Write() const;
    void Read();
    void Derive();

    std::vector<Data> _datas;
    // Only an element read from an export can lack the list (a null member); CopyFrom then
    // ignores it.
    bool _hasDatas = true;
    std::int32_t _hightestLevel = 0;
    std::int32_t _totalStar = 0;
};

} // namespace chimney
