#pragma once
// The game's music and sound effects, as the build's sound generator writes them: one WAV
// file per clip, the clip named after the file.
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace chimney {

struct GameSounds {
    // Effects.
    static constexpr std::string_view THROW = "Throw";
    static constexpr std::string_view SUCCESS = "Success";
    static constexpr std::string_view LEVEL_COMPLETE = "LevelComplete";
    static constexpr std::string_view MISSED = "Missed";
    static constexpr std::string_view FIREWORK_BURST = "FireworkBurst";
    static constexpr std::string_view FIREWORK_CRACKLE = "FireworkCrackle";
    static constexpr std::string_view CLICK = "Click";
    // Music loops, in playlist order.
    static constexpr std::string_view MUSIC_JINGLE_BELLS = "MusicJingleBells";
    static constexpr std::string_view MUSIC_DECK_THE_HALLS = "MusicDeckTheHalls";

    static constexpr std::string_view SOUND_NAMES[] = {THROW,          SUCCESS,          LEVEL_COMPLETE, MISSED,
                                                       FIREWORK_BURST, FIREWORK_CRACKLE, CLICK};
    static constexpr std::string_view MUSIC_NAMES[] = {MUSIC_JINGLE_BELLS, MUSIC_DECK_THE_HALLS};

    std::vector<hearth::AudioClipPtr> music;
    std::vector<hearth::AudioClipPtr> sounds;

    // The clip of that name from either library; null when it was not loaded.
    hearth::AudioClipPtr Find(std::string_view name) const;
};

// Loads every clip of the game from `folder` (the build's assets/sounds). A file that is
// missing or unreadable logs one error naming it and is left out of its library; the game
// then plays without that sound. Clips at another rate than the world mixer's output are
// converted to it once, here.
GameSounds LoadGameSounds(const std::filesystem::path& folder);
// The same, converting to `outputRate` (any thread: it reaches neither the mixer nor a scene).
GameSounds LoadGameSounds(const std::filesystem::path& folder, int outputRate);

}  // namespace chimney
