/*
 * Carries the first-time flag, two scores and the play time between memory, the encrypted
 * preferences and an export element. Changes from callers, from another record and from an import
 * all pass through the setters, which hand field, key and event to Assign. Load bypasses them and
 * assigns the fields directly.
 */
#include "persistence/UserData.h"

#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"

#include <optional>
#include <string>

namespace chimney {
namespace {

// Seconds of play: no player has played a negative time, and the cloud sync compares it.
std::optional<std::int64_t> ReadPlayTime(const recordjson::Json& value, std::string_view name, std::string& error) {
    // An empty result passes through with the error as ReadInt64 left it. The range check covers
    // imported text only; SetPlayTime and Load take the value as given.
    std::optional<std::int64_t> seconds = recordjson::ReadInt64(value, name, error);
    if (seconds && *seconds < 0) {
        error = "member \"" + std::string(name) + "\": " + std::to_string(*seconds) + " is not a play time";
        return std::nullopt;
    }
    return seconds;
}

} // namespace

void UserData::SetFirstTimePlay(bool value) {
    Assign(_firstTimePlay, value, FIRST_TIME_PLAY_KEY, OnFirstTimePlayChanged);
}

void UserData::SetLastScore(std::int64_t value) {
    Assign(_lastScore, value, LAST_SCORE_KEY, OnLastScoreChanged);
}

void UserData::SetBestScore(std::int64_t value) {
    Assign(_bestScore, value, BEST_SCORE_KEY, OnBestScoreChanged);
}

void UserData::SetPlayTime(std::int64_t value) { Assign(_playTime, value, PLAY_TIME_KEY, OnPlayTimeChanged); }

void UserData::Save() {
    // Only the main record may write: a detached copy shares the same keys and would overwrite the
    // live values.
    if (!_isMain) {
        return;
    }
    EncryptedPlayerPrefs::SetBool(FIRST_TIME_PLAY_KEY, _firstTimePlay);
    EncryptedPlayerPrefs::SetLong(LAST_SCORE_KEY, _lastScore);
    EncryptedPlayerPrefs::SetLong(BEST_SCORE_KEY, _bestScore);
    EncryptedPlayerPrefs::SetLong(PLAY_TIME_KEY, _playTime);
}

void UserData::Load() {
    // The fallback is true, unlike the zeros below, so a player with nothing stored counts as new.
    _firstTimePlay = EncryptedPlayerPrefs::GetBool(FIRST_TIME_PLAY_KEY, true);
    _lastScore = EncryptedPlayerPrefs::GetLong(LAST_SCORE_KEY, 0);
    _bestScore = EncryptedPlayerPrefs::GetLong(BEST_SCORE_KEY, 0);
    _playTime = EncryptedPlayerPrefs::GetLong(PLAY_TIME_KEY, 0);
}

void UserData::CopyFrom(const IUserData* other) {
    // The cast gives null for a null pointer as well as for another class; in both cases nothing
    // is copied.
    const auto* data = dynamic_cast<const UserData*>(other);
    if (data == nullptr) {
        return;
    }
    SetFirstTimePlay(data->_firstTimePlay);
    SetLastScore(data->_lastScore);
    SetBestScore(data->_bestScore);
    SetPlayTime(data->_playTime);
}

void UserData::WriteExport(nlohmann::ordered_json& element) const {
    element["FirstTimePlay"] = _firstTimePlay;
    element["LastScore"] = _lastScore;
    element["BestScore"] = _bestScore;
    element["PlayTime"] = _playTime;
}

bool UserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    using namespace recordjson;
    // Members are applied one by one and the first failure stops the chain, so the earlier ones
    // keep their new values. Parsing into a detached record keeps such a half-read state away from
    // the live one.
    return Member(element, "FirstTimePlay", ReadBool, [this](bool v) { SetFirstTimePlay(v); }, error) &&
           Member(element, "LastScore", ReadInt64, [this](std::int64_t v) { SetLastScore(v); }, error) &&
           Member(element, "BestScore", ReadInt64, [this](std::int64_t v) { SetBestScore(v); }, error) &&
           Member(element, "PlayTime", ReadPlayTime, [this](std::int64_t v) { SetPlayTime(v); }, error);
}

} // namespace chimney
