#include "audio/GameSounds.h"

#include <string>

#include "engine/audio/Audio.h"

namespace chimney {

// Music is searched before effects, so a name present in both gives the music clip.
hearth::AudioClipPtr GameSounds::Find(std::string_view name) const {
    for (const auto* library : {&music, &sounds})
        for (const auto& clip : *library)
            if (clip->Name() == name) return clip;
    return nullptr;
}

GameSounds LoadGameSounds(const std::filesystem::path& folder) { return LoadGameSounds(folder, hearth::Audio::Mixer()->OutputRate()); }

GameSounds LoadGameSounds(const std::filesystem::path& folder, int rate) {
    GameSounds loaded;
    // Converted once here, band-limited, when the output runs at another rate than the files.
    auto load = [&](std::string_view name, std::vector<hearth::AudioClipPtr>& into, bool loops) {
        if (hearth::AudioClipPtr clip = hearth::AudioClip::LoadWav(folder / (std::string(name) + ".wav")))
            into.push_back(hearth::AudioClip::Resampled(clip, rate, loops));
    };
    for (std::string_view name : GameSounds::MUSIC_NAMES) load(name, loaded.music, true);  // seamless loops
    for (std::string_view name : GameSounds::SOUND_NAMES) load(name, loaded.sounds, false);
    return loaded;
}

}  // namespace chimney
