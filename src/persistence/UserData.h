/*
 * Declares a record of four values, each with its own storage key, change event, getter and
 * setter. Outside code changes a value through its setter, or in bulk through Load, CopyFrom and
 * ReadExport.
 */
#pragma once

#include "engine/Event.h"
#include "persistence/UserDataRecord.h"

#include <cstdint>
#include <string_view>

namespace chimney {

// The general player record: the first-time flag (the tutorial shows while it is set), the
// last and best score and the seconds of play.
class UserData final : public UserDataRecord<UserData> {
public:
    static constexpr std::string_view TYPE_NAME = "UserData";
    // Save, Load and the setters share these keys. Changing a text cuts the record off from values
    // stored under the old one, and Load then uses its fallbacks.
    static constexpr std::string_view FIRST_TIME_PLAY_KEY = "UserData.FIRST_TIME_PLAY_KEY";
    static constexpr std::string_view LAST_SCORE_KEY = "UserData.LAST_SCORE_KEY";
    static constexpr std::string_view BEST_SCORE_KEY = "UserData.BEST_SCORE_KEY";
    static constexpr std::string_view PLAY_TIME_KEY = "UserData.PLAY_TIME_KEY";

    // Each event goes to Assign from the matching setter; Load does not involve them.
    hearth::Event<bool> OnFirstTimePlayChanged;
    hearth::Event<std::int64_t> OnLastScoreChanged;
    hearth::Event<std::int64_t> OnBestScoreChanged;
    hearth::Event<std::int64_t> OnPlayTimeChanged;

    UserData() = default;

    bool FirstTimePlay() const { return _firstTimePlay; }
    void SetFirstTimePlay(bool value);
    std::int64_t LastScore() const { return _lastScore; }
    void SetLastScore(std::int64_t value);
    std::int64_t BestScore() const { return _bestScore; }
    void SetBestScore(std::int64_t value);
    std::int64_t PlayTime() const { return _playTime; }
    void SetPlayTime(std::int64_t value);

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    // These defaults match the fallbacks in Load, so a new record equals one loaded from an empty
    // store.
    bool _firstTimePlay = true;
    std::int64_t _lastScore = 0;
    std::int64_t _bestScore = 0;
    std::int64_t _playTime = 0;
};

} // namespace chimney
