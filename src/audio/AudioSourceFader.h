#pragma once
// Moves a sound player's volume towards a target volume every frame, and can stop the player
// once it has faded out. Sits on the same scene object as the player it drives.
#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/audio/AudioSource.h"

namespace chimney {

class AudioSourceFader : public hearth::Behaviour {
    HEARTH_COMPONENT(AudioSourceFader)

public:
    // The volume below which a fade-out stops the player.
    static constexpr float STOP_VOLUME = 0.01f;

    void DeclareFields(hearth::FieldList& f) override;

    float TargetVolume() const { return _targetVolume; }
    // Clamped to 0..1.
    void SetTargetVolume(float volume);
    // The player on the same scene object, taken when this component is created.
    hearth::AudioSource* AudioSource() const { return _audioSource.Get(); }
    bool WantToStop() const { return _wantToStop; }

    // Play(clip, TargetVolume(), false).
    void Play(const hearth::AudioClipPtr& clip);
    // Restarts the player on `clip`: at `volume` at once, or from silence rising towards it
    // with `fade`. An absent clip leaves the player as it is.
    void Play(const hearth::AudioClipPtr& clip, float volume, bool fade = false);
    // Without `fade` stops at once (the target volume stays); with it, fades out and stops.
    void Stop(bool fade = false);

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    float _targetVolume = 1.0f;
    hearth::Ref<hearth::AudioSource> _audioSource;
    bool _wantToStop = false;
};

}  // namespace chimney
