/*
 * Declares the record that holds the music and sound switches, with one event for each so that
 * listeners can follow them separately. The setters are the way to change a switch; the fields
 * stay private.
 */
#pragma once

#include "engine/Event.h"
#include "persistence/UserDataRecord.h"

#include <string_view>

namespace chimney {

// The player's music and sound switches.
class AudioUserData final : public UserDataRecord<AudioUserData> {
public:
    static constexpr std::string_view TYPE_NAME = "AudioUserData";
    // Saved switches are found by these strings, so changing one makes existing players fall back
    // to the default, on.
    static constexpr std::string_view IS_MUSIC_ON_KEY = "AudioUserData.IS_MUSIC_ON_KEY";
    static constexpr std::string_view IS_SOUND_ON_KEY = "AudioUserData.IS_SOUND_ON_KEY";

    hearth::Event<bool> OnMusicChanged;
    hearth::Event<bool> OnSoundChanged;

    AudioUserData() = default;

    bool IsMusicOn() const { return _isMusicOn; }
    void SetIsMusicOn(bool value);
    bool IsSoundOn() const { return _isSoundOn; }
    void SetIsSoundOn(bool value);

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    // The same defaults that Load uses when a key is missing.
    bool _isMusicOn = true;
    bool _isSoundOn = true;
};

} // namespace chimney
