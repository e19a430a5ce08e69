/*
 * Keeps the player's settings in its own fields and borrows a mixer voice only once something is
 * actually played. Each mixer setting is stored first and forwarded only if a voice exists; when
 * Play needs a voice, Voice() makes one and copies the stored settings into it. The voice then
 * stays claimed through stops and disabling until ReleaseVoice gives it back.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/audio/Audio.h"

namespace hearth {

AudioSource::~AudioSource() { ReleaseVoice(); }

void AudioSource::DeclareFields(FieldList& f) {
    Behaviour::DeclareFields(f);
    f("_clip", _clip)("_volume", _volume)("_mute", _mute)("_loop", _loop)("_playOnEnabled", _playOnEnabled);
}

AudioMixer::VoiceId AudioSource::Voice() {
    if (_voice == AudioMixer::NO_VOICE) {
        // Holding the mixer keeps it alive for as long as the voice is claimed, and ensures the
        // voice goes back to the mixer that made it.
        _mixer = Audio::Mixer();
        _voice = _mixer->CreateVoice();
        _mixer->SetClip(_voice, _clip);
        _mixer->SetVolume(_voice, _volume);
        _mixer->SetMute(_voice, _mute);
        _mixer->SetLoop(_voice, _loop);
    }
    return _voice;
}

void AudioSource::ReleaseVoice() {
    // Both OnDestroyed and the destructor come here, so a second call must do nothing.
    if (_voice == AudioMixer::NO_VOICE) return;
    _mixer->DestroyVoice(_voice);
    _voice = AudioMixer::NO_VOICE;
    _mixer.reset();
}

void AudioSource::Play() {
    if (IsDestroyed()) return;
    SceneObject* owner = GetSceneObject();
    if (!IsEnabled() || !owner || !owner->IsActiveInHierarchy()) {
        Log::Warning(Format("Cannot play the disabled audio source on \"{0}\"", owner ? owner->GetName() : ""));
        return;
    }
    if (!_clip) return;
    AudioMixer::VoiceId voice = Voice();
    _mixer->Play(voice);
}

void AudioSource::Stop() {
    if (_voice != AudioMixer::NO_VOICE) _mixer->Stop(_voice);
}

void AudioSource::Pause() {
    if (_voice != AudioMixer::NO_VOICE) _mixer->Pause(_voice);
}

void AudioSource::UnPause() {
    if (_voice != AudioMixer::NO_VOICE) _mixer->Resume(_voice);
}

bool AudioSource::IsPlaying() const { return _voice != AudioMixer::NO_VOICE && _mixer->IsPlaying(_voice); }

bool AudioSource::IsPaused() const { return _voice != AudioMixer::NO_VOICE && _mixer->IsPaused(_voice); }

void AudioSource::SetVolume(float volume) {
    // std::clamp would let NaN through, so non-finite values become silence first: 1.5 gives 1,
    // but infinity gives 0.
    _volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    if (_voice != AudioMixer::NO_VOICE) _mixer->SetVolume(_voice, _volume);
}

void AudioSource::SetMute(bool mute) {
    _mute = mute;
    if (_voice != AudioMixer::NO_VOICE) _mixer->SetMute(_voice, _mute);
}

void AudioSource::SetLoop(bool loop) {
    _loop = loop;
    if (_voice != AudioMixer::NO_VOICE) _mixer->SetLoop(_voice, _loop);
}

void AudioSource::SetClip(AudioClipPtr clip) {
    _clip = std::move(clip);
    // Passes the field, because the parameter has been moved from.
    if (_voice != AudioMixer::NO_VOICE) _mixer->SetClip(_voice, _clip);
}

double AudioSource::Time() const { return _voice != AudioMixer::NO_VOICE ? _mixer->Time(_voice) : 0.0; }

void AudioSource::SetTime(double seconds) {
    // Without a voice the position is dropped, not remembered; Play starts from the beginning
    // anyway.
    if (_voice != AudioMixer::NO_VOICE) _mixer->SetTime(_voice, seconds);
}

void AudioSource::OnEnabled() {
    if (_playOnEnabled && _clip) Play();
}

void AudioSource::OnDisabled() { Stop(); }

void AudioSource::OnDestroyed() { ReleaseVoice(); }

}  // namespace hearth
