/*
 * Eases a player's volume towards a target, one step per frame. For a fade, Play and Stop only set
 * the volume, the target and the stop flag; OnUpdate does the moving and ends a faded stop once
 * the volume is down to STOP_VOLUME.
 */
#include "audio/AudioSourceFader.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"

namespace chimney {

namespace {
// NaN and both infinities become 0; std::clamp alone would not turn a NaN into a usable volume.
float Clamp01(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }
}  // namespace

void AudioSourceFader::DeclareFields(hearth::FieldList& f) {
    Behaviour::DeclareFields(f);
    f("_targetVolume", _targetVolume);
}

void AudioSourceFader::SetTargetVolume(float volume) { _targetVolume = Clamp01(volume); }

void AudioSourceFader::OnCreated() { _audioSource = GetComponent<hearth::AudioSource>(); }

void AudioSourceFader::Play(const hearth::AudioClipPtr& clip) { Play(clip, _targetVolume, false); }

void AudioSourceFader::Play(const hearth::AudioClipPtr& clip, float volume, bool fade) {
    hearth::AudioSource* source = _audioSource.Get();
    if (!clip || !source) return;
    source->Stop();
    source->SetVolume(fade ? 0.0f : volume);
    source->SetClip(clip);
    source->GetSceneObject()->SetName(clip->Name());
    source->Play();
    _targetVolume = Clamp01(volume);
    // Drops a faded stop still under way; otherwise OnUpdate would stop the new clip too, at once
    // if it fades in from 0.
    _wantToStop = false;
}

void AudioSourceFader::Stop(bool fade) {
    hearth::AudioSource* source = _audioSource.Get();
    if (!fade) {
        if (source) source->Stop();
        return;
    }
    _targetVolume = 0.0f;
    _wantToStop = true;
}

void AudioSourceFader::OnUpdate() {
    hearth::AudioSource* source = _audioSource.Get();
    if (!source || !source->IsPlaying()) return;
    const float v = source->Volume();
    const float dt = std::clamp(hearth::Time::DeltaTime(), 0.0f, 1.0f);
    // Closes the fraction dt of the remaining gap, so from 1 towards 0 at dt 0.02 the volume goes
    // 0.98, 0.9604 and nears 0 without reaching it. The cap of dt at 1 prevents overshooting.
    source->SetVolume(v + (_targetVolume - v) * dt);
    if (_wantToStop && source->Volume() <= STOP_VOLUME) {
        _wantToStop = false;
        source->Stop();
    }
}

}  // namespace chimney
