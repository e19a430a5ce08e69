#pragma once
// The engine's sound player: plays one clip at a time on a voice of the world's mixer, with
// its own volume, mute and loop settings. Playing is only possible while the player is
// enabled in an active hierarchy; disabling it stops the sound.
#include <memory>

#include "engine/Behaviour.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"

namespace hearth {

class AudioSource : public Behaviour {
    HEARTH_COMPONENT(AudioSource)

public:
    AudioSource() = default;
    ~AudioSource() override;

    void DeclareFields(FieldList& f) override;

    // Starts the clip from its beginning (a playing or paused clip restarts). Without a
    // clip nothing plays.
    void Play();
    // Stops and rewinds.
    void Stop();
    // Holds the clip where it is; UnPause carries on from there. Pausing a player that is
    // not playing does nothing.
    void Pause();
    void UnPause();
    // Playing and not paused; false once a clip that does not loop has ended.
    bool IsPlaying() const;
    bool IsPaused() const;

    // 0..1 (values outside are clamped); 1 for a new player.
    float Volume() const { return _volume; }
    void SetVolume(float volume);
    // A muted player goes on playing, silently.
    bool Mute() const { return _mute; }
    void SetMute(bool mute);
    bool Loop() const { return _loop; }
    void SetLoop(bool loop);
    // Setting the clip stops the player.
    const AudioClipPtr& Clip() const { return _clip; }
    void SetClip(AudioClipPtr clip);
    // Seconds into the clip (0 while stopped); setting it moves a playing or paused clip.
    double Time() const;
    void SetTime(double seconds);
    // Starts the clip whenever the player becomes enabled.
    bool PlayOnEnabled() const { return _playOnEnabled; }
    void SetPlayOnEnabled(bool play) { _playOnEnabled = play; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    // The voice, made on first use.
    AudioMixer::VoiceId Voice();
    void ReleaseVoice();

    AudioClipPtr _clip;
    float _volume = 1.0f;
    bool _mute = false;
    bool _loop = false;
    bool _playOnEnabled = false;

    std::shared_ptr<AudioMixer> _mixer;
    AudioMixer::VoiceId _voice = AudioMixer::NO_VOICE;
};

}  // namespace hearth
