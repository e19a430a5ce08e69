/*
 * Moves a score and a rank between memory, the encrypted preferences and an export element. Load
 * fills the fields directly, while CopyFrom and ReadExport go through the setters, which hand
 * field, key and event to Assign.
 */
#include "persistence/SocialUserData.h"

#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"

namespace chimney {

void SocialUserData::SetScore(std::int64_t value) { Assign(_score, value, SCORE_KEY, OnScoreChanged); }

void SocialUserData::SetRank(std::int32_t value) { Assign(_rank, value, RANK_KEY, OnRankChanged); }

void SocialUserData::Save() {
    if (!_isMain) {
        return;
    }
    EncryptedPlayerPrefs::SetLong(SCORE_KEY, _score);
    EncryptedPlayerPrefs::SetInt(RANK_KEY, _rank);
}

void SocialUserData::Load() {
    _score = EncryptedPlayerPrefs::GetLong(SCORE_KEY, 0);
    _rank = EncryptedPlayerPrefs::GetInt(RANK_KEY, 0);
}

// A null pointer or a record of another class fails the cast, and this record stays as it is.
void SocialUserData::CopyFrom(const IUserData* other) {
    const auto* data = dynamic_cast<const SocialUserData*>(other);
    if (data == nullptr) {
        return;
    }
    SetScore(data->_score);
    SetRank(data->_rank);
}

void SocialUserData::WriteExport(nlohmann::ordered_json& element) const {
    element["Score"] = _score;
    element["Rank"] = _rank;
}

bool SocialUserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    using namespace recordjson;
    // Score is set before Rank is read, so a failure on Rank leaves the new score in place.
    return Member(element, "Score", ReadInt64, [this](std::int64_t v) { SetScore(v); }, error) &&
           Member(element, "Rank", ReadInt32, [this](std::int32_t v) { SetRank(v); }, error);
}

} // namespace chimney
