#pragma once

#include "engine/Event.h"
#include "persistence/UserDataRecord.h"

#include <cstdint>
#include <string_view>

namespace chimney {

// The player's leaderboard entry as last read from the game service; a rank of 0 or less
// means no rank yet.
class SocialUserData final : public UserDataRecord<SocialUserData> {
public:
    static constexpr std::string_view TYPE_NAME = "SocialUserData";
    static constexpr std::string_view SCORE_KEY = "SocialUserData.SCORE_KEY";
    static constexpr std::string_view RANK_KEY = "SocialUserData.RANK_KEY";

    hearth::Event<std::int64_t> OnScoreChanged;
    hearth::Event<std::int32_t> OnRankChanged;

    SocialUserData() = default;

    std::int64_t Score() const { return _score; }
    void SetScore(std::int64_t value);
    std::int32_t Rank() const { return _rank; }
    void SetRank(std::int32_t value);

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    std::int64_t _score = 0;
    std::int32_t _rank = 0;
};

} // namespace chimney
