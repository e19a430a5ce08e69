#pragma once
// Interface components that switch music, sound effects and vibration, and a button that
// plays a click sound. The switches read and write the player's records (AudioUserData,
// VibrateUserData) directly; the audio and vibration managers follow the records' change
// events, so a control talks to a manager only to play a sound. Every change is stored at
// once by the record.
//
// Two kinds of switch:
// - icon buttons: a push button whose icon shows the switch (a sprite and a tint for on and
//   off); a press flips it, and the icon follows every change of the record while enabled;
// - toggles: an on/off toggle set from the switch when enabled, writing it when the player
//   changes it; it does not follow changes made elsewhere until it is enabled again.
// The combined music-and-sound controls treat both as one switch led by music: sound is set
// to the music switch whenever such a control is enabled or used.
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/audio/AudioClip.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace chimney {

class AudioUserData;
class VibrateUserData;

class SwitchIconButton : public hearth::Behaviour {
public:
    std::shared_ptr<hearth::UiSprite> _onSprite;
    std::shared_ptr<hearth::UiSprite> _offSprite;
    hearth::Color _onColor{1, 1, 1, 1};
    hearth::Color _offColor{1, 1, 1, 0.5f};
    hearth::Ref<hearth::Image> _icon;
    void DeclareFields(hearth::FieldList& f) override {
        f("_onSprite", _onSprite)("_offSprite", _offSprite)("_onColor", _onColor)("_offColor", _offColor)("_icon", _icon);
    }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    // Shows a state on the icon.
    void ShowState(bool isOn);
    void HandleButtonClick();
    // The switch itself, per control.
    virtual bool TakeRecord() = 0;
    virtual bool Current() const = 0;
    virtual void OnEnabledExtra() {}
    virtual void Flip() = 0;
    virtual void Subscribe() = 0;
    virtual void Unsubscribe() = 0;

    hearth::Ref<hearth::Button> _button;
};

class AudioMusicButton final : public SwitchIconButton {
    HEARTH_COMPONENT(AudioMusicButton)
public:
    void HandleMusicChanged(bool isOn) { ShowState(isOn); }
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void Flip() override;
    void Subscribe() override;
    void Unsubscribe() override;
private:
    AudioUserData* _audioUserData = nullptr;
};

class AudioSoundButton final : public SwitchIconButton {
    HEARTH_COMPONENT(AudioSoundButton)
public:
    void HandleSoundChanged(bool isOn) { ShowState(isOn); }
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void Flip() override;
    void Subscribe() override;
    void Unsubscribe() override;
private:
    AudioUserData* _audioUserData = nullptr;
};

class AudioMusicSoundButton final : public SwitchIconButton {
    HEARTH_COMPONENT(AudioMusicSoundButton)
public:
    void HandleMusicChanged(bool isOn) { ShowState(isOn); }
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void OnEnabledExtra() override;
    void Flip() override;
    void Subscribe() override;
    void Unsubscribe() override;
private:
    AudioUserData* _audioUserData = nullptr;
};

class VibrateButton final : public SwitchIconButton {
    HEARTH_COMPONENT(VibrateButton)
public:
    void HandleVibrationChanged(bool isOn) { ShowState(isOn); }
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void Flip() override;
    void Subscribe() override;
    void Unsubscribe() override;
private:
    VibrateUserData* _vibrateUserData = nullptr;
};

class SwitchToggle : public hearth::Behaviour {
protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void HandleToggleValueChanged(bool isOn) { Write(isOn); }
    virtual bool TakeRecord() = 0;
    virtual bool Current() const = 0;
    virtual void OnEnabledExtra() {}
    virtual void Write(bool isOn) = 0;

    hearth::Ref<hearth::Toggle> _toggle;
};

class AudioMusicToggle final : public SwitchToggle {
    HEARTH_COMPONENT(AudioMusicToggle)
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void Write(bool isOn) override;
private:
    AudioUserData* _audioUserData = nullptr;
};

class AudioSoundToggle final : public SwitchToggle {
    HEARTH_COMPONENT(AudioSoundToggle)
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void Write(bool isOn) override;
private:
    AudioUserData* _audioUserData = nullptr;
};

class AudioMusicSoundToggle final : public SwitchToggle {
    HEARTH_COMPONENT(AudioMusicSoundToggle)
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void OnEnabledExtra() override;
    void Write(bool isOn) override;
private:
    AudioUserData* _audioUserData = nullptr;
};

class VibrateToggle final : public SwitchToggle {
    HEARTH_COMPONENT(VibrateToggle)
protected:
    bool TakeRecord() override;
    bool Current() const override;
    void Write(bool isOn) override;
private:
    VibrateUserData* _vibrateUserData = nullptr;
};

// Plays a clip through the audio manager when its button is pressed, so the click obeys the
// sound switch like every other effect.
class AudioPlaySoundButton final : public hearth::Behaviour {
    HEARTH_COMPONENT(AudioPlaySoundButton)

public:
    hearth::AudioClipPtr _clip;
    float _volumeScale = 1.0f;
    void DeclareFields(hearth::FieldList& f) override { f("_clip", _clip)("_volumeScale", _volumeScale); }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleButtonClick();
    hearth::Ref<hearth::Button> _button;
};

}  // namespace chimney
