#pragma once
// The single-instance manager through which the game plays all music and sound effects: one
// music player working through a playlist, a pool of one-shot sound players and a pool of
// looping ambient players, each a child of the manager's scene object with a fader on it.
// The player's music and sound switches (AudioUserData) mute the players, never stop them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioSourceFader.h"
#include "core/MonoSingleton.h"
#include "engine/audio/AudioClip.h"

namespace chimney {

class AudioUserData;

class AudioManager final : public MonoSingleton<AudioManager> {
    HEARTH_COMPONENT(AudioManager)

public:
    AudioManager();
    ~AudioManager() override;

    void DeclareFields(hearth::FieldList& f) override;

    // Settings (the start scene sets them before the manager initialises).
    bool AutoPlayMusic() const { return _autoPlayMusic; }
    void SetAutoPlayMusic(bool autoPlay) { _autoPlayMusic = autoPlay; }
    float DefaultMusicVolume() const { return _defaultMusicVolume; }
    void SetDefaultMusicVolume(float volume) { _defaultMusicVolume = volume; }
    const std::vector<hearth::AudioClipPtr>& MusicClips() const { return _musicClips; }
    void SetMusicClips(std::vector<hearth::AudioClipPtr> clips) { _musicClips = std::move(clips); }
    const std::vector<hearth::AudioClipPtr>& SoundClips() const { return _soundClips; }
    void SetSoundClips(std::vector<hearth::AudioClipPtr> clips) { _soundClips = std::move(clips); }

    // The switches of the live AudioUserData: setting one stores it and raises its event,
    // which mutes or unmutes the players.
    bool IsMusicOn() const;
    void SetIsMusicOn(bool isOn);
    bool IsSoundOn() const;
    void SetIsSoundOn(bool isOn);

    bool IsPlayingMusic() const { return _isPlayingMusic; }
    const hearth::AudioClipPtr& CurrentMusic() const { return _currentMusic; }

    // Music. A name that matches no clip of the music library does nothing, and so does an
    // absent clip or a list without any clip.
    void PlayMusic(std::string_view clipName, bool queue = false);
    void PlayMusic(const char* clipName, bool queue = false) { PlayMusic(std::string_view(clipName), queue); }
    void PlayMusic(const hearth::AudioClipPtr& clip, bool queue = false);
    void PlayMusic(const std::vector<std::string>& clipNames, bool queue = false);
    void PlayMusics(const std::vector<hearth::AudioClipPtr>& clips, bool queue = false);
    void ChangeMusicVolume(float volume);
    void PauseMusic();
    void UnPauseMusic();
    void StopMusic(bool fade = false);

    // One-shot effects, looked up by name in the sound library.
    void PlaySound(std::string_view clipName, float volume = 1.0f, bool fade = false);
    void PlaySound(const char* clipName, float volume = 1.0f, bool fade = false) {
        PlaySound(std::string_view(clipName), volume, fade);
    }
    void PlaySound(const hearth::AudioClipPtr& clip, float volume = 1.0f, bool fade = false);
    void StopSound(std::string_view clipName, bool fade = false);
    void StopSound(const char* clipName, bool fade = false) { StopSound(std::string_view(clipName), fade); }
    void StopSound(const hearth::AudioClipPtr& clip, bool fade = false);
    void StopSound(bool fade = false);

    // Looping ambient sounds, looked up by name in the sound library too.
    void PlayAmbient(std::string_view clipName, float volume = 1.0f, bool fade = false);
    void PlayAmbient(const char* clipName, float volume = 1.0f, bool fade = false) {
        PlayAmbient(std::string_view(clipName), volume, fade);
    }
    void PlayAmbient(const hearth::AudioClipPtr& clip, float volume = 1.0f, bool fade = false);
    void StopAmbient(std::string_view clipName, bool fade = false);
    void StopAmbient(const char* clipName, bool fade = false) { StopAmbient(std::string_view(clipName), fade); }
    void StopAmbient(const hearth::AudioClipPtr& clip, bool fade = false);
    void StopAmbient(bool fade = false);

    // Everything stops at once.
    void ResetAll();

    void HandleMusicChanged(bool isOn);
    void HandleSoundChanged(bool isOn);

    // The players, for the controls and tests.
    AudioSourceFader* MusicSource() const { return _musicSource.Get(); }
    std::vector<AudioSourceFader*> SoundSources() const { return Live(_soundSources); }
    std::vector<AudioSourceFader*> AmbientSources() const { return Live(_ambientSources); }
    const std::vector<hearth::AudioClipPtr>& Musics() const { return _musics; }
    int MusicIndex() const { return _musicIndex; }

protected:
    void InitCore() override;
    void OnUpdate() override;

private:
    enum class EPlayer { Music, Sound, Ambient };
    AudioSourceFader* CreatePlayer(EPlayer kind);
    AudioSourceFader* FreePlayer(std::vector<hearth::Ref<AudioSourceFader>>& pool, EPlayer kind);
    static const hearth::AudioClipPtr* Find(const std::vector<hearth::AudioClipPtr>& library, std::string_view name);
    static void Stop(const std::vector<hearth::Ref<AudioSourceFader>>& pool, const hearth::AudioClip* clip, bool all,
                     bool fade);
    static std::vector<AudioSourceFader*> Live(const std::vector<hearth::Ref<AudioSourceFader>>& pool);
    void PlayCurrentMusic();
    int NextMusicIndex() const;
    // Loops the music player while the playlist's next entry is the clip it plays.
    void FollowPlaylist();

    // Settings.
    bool _autoPlayMusic = true;
    float _defaultMusicVolume = 1.0f;
    std::vector<hearth::AudioClipPtr> _musicClips;
    std::vector<hearth::AudioClipPtr> _soundClips;

    bool _isPlayingMusic = false;
    hearth::AudioClipPtr _currentMusic;
    AudioUserData* _audioUserData = nullptr;
    // Stands in for the live record when the record manager has none (switches then last
    // for the run only).
    std::unique_ptr<AudioUserData> _ownUserData;
    hearth::Ref<AudioSourceFader> _musicSource;
    std::vector<hearth::Ref<AudioSourceFader>> _soundSources;
    std::vector<hearth::Ref<AudioSourceFader>> _ambientSources;
    std::vector<hearth::AudioClipPtr> _musics;
    int _musicIndex = 0;
    double _lastMusicTime = 0.0;  // the music player's time at the last update
    // The music volume set through ChangeMusicVolume: every music play starts at it. (The
    // music fader's target drops to 0 while a faded stop runs; plays after it must not
    // inherit that silence.)
    float _musicVolume = 1.0f;
};

}  // namespace chimney
