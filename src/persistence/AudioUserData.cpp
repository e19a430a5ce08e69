/*
 * Keeps two switches in EncryptedPlayerPrefs, each under its own key. Single changes, copies and
 * imports go through the setters, which hand the field, its key and its event to Assign. Load
 * fills the fields directly and raises neither event itself.
 */
#include "persistence/AudioUserData.h"

#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"

namespace chimney {

void AudioUserData::SetIsMusicOn(bool value) { Assign(_isMusicOn, value, IS_MUSIC_ON_KEY, OnMusicChanged); }

void AudioUserData::SetIsSoundOn(bool value) { Assign(_isSoundOn, value, IS_SOUND_ON_KEY, OnSoundChanged); }

void AudioUserData::Save() {
    if (!_isMain) {
        return;
    }
    EncryptedPlayerPrefs::SetBool(IS_MUSIC_ON_KEY, _isMusicOn);
    EncryptedPlayerPrefs::SetBool(IS_SOUND_ON_KEY, _isSoundOn);
}

void AudioUserData::Load() {
    // Both switches are on for a player with nothing stored yet.
    _isMusicOn = EncryptedPlayerPrefs::GetBool(IS_MUSIC_ON_KEY, true);
    _isSoundOn = EncryptedPlayerPrefs::GetBool(IS_SOUND_ON_KEY, true);
}

void AudioUserData::CopyFrom(const IUserData* other) {
    const auto* data = dynamic_cast<const AudioUserData*>(other);
    if (data == nullptr) {
        return;
    }
    SetIsMusicOn(data->_isMusicOn);
    SetIsSoundOn(data->_isSoundOn);
}

void AudioUserData::WriteExport(nlohmann::ordered_json& element) const {
    element["IsMusicOn"] = _isMusicOn;
    element["IsSoundOn"] = _isSoundOn;
}

bool AudioUserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    using namespace recordjson;
    // The music switch is applied before the sound switch is read, so it stays changed if the
    // second member then fails.
    return Member(element, "IsMusicOn", ReadBool, [this](bool v) { SetIsMusicOn(v); }, error) &&
           Member(element, "IsSoundOn", ReadBool, [this](bool v) { SetIsSoundOn(v); }, error);
}

} // namespace chimney
