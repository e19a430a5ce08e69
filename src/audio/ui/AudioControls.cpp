/*
 * Connects on-screen buttons and toggles to the player's stored music, sound and vibration
 * switches. SwitchIconButton and SwitchToggle hold the shared flow: OnCreated fetches the record,
 * OnEnabled shows the current state and then starts listening, OnDisabled stops listening. The
 * small classes fill in which record and which switch are meant, through TakeRecord, Current and
 * Flip or Write. A change goes into the record, whose events tell the other listeners. The click
 * sound at the end uses no record and goes to AudioManager instead.
 */
#include "audio/ui/AudioControls.h"

#include "audio/AudioManager.h"
#include "engine/Log.h"
#include "persistence/AudioUserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/VibrateUserData.h"

namespace chimney {
namespace {

// Covers both a missing record manager and a manager without this record: either way the error
// names the control and the record type, and the caller gets null. The pointer is not owned by the
// control.
template <typename R>
R* LiveRecord(const hearth::Component& owner) {
    UserDataManager* records = UserDataManager::Instance();
    R* record = records ? records->GetData<R>() : nullptr;
    if (!record)
        hearth::Log::Error(std::string(owner.TypeName()) + ": no " + std::string(R::TYPE_NAME) + " record; the control does nothing");
    return record;
}

}  // namespace

// --- Icon buttons ---

void SwitchIconButton::OnCreated() {
    _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
    if (!_button) hearth::Log::Warning(std::string(TypeName()) + ": no Button on " + GetSceneObject()->GetName());
    // The record is fetched here and not on each enable, so the record manager must have it by the
    // time the control is created. The result can be ignored because the methods below test the
    // pointer themselves.
    TakeRecord();
}

// OnEnabledExtra runs before the state is shown, so that a control which adjusts its switches
// there shows the adjusted value. Subscribing does not depend on the button: without one the icon
// still shows the switch, but clicks do nothing.
void SwitchIconButton::OnEnabled() {
    OnEnabledExtra();
    ShowState(Current());
    if (hearth::Button* button = _button.Get()) button->OnClick.Add(this, &SwitchIconButton::HandleButtonClick);
    Subscribe();
}

// Mirrors OnEnabled, so a disabled control gets neither clicks nor record events. What it missed
// meanwhile is made up for by ShowState on the next enable.
void SwitchIconButton::OnDisabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Remove(this, &SwitchIconButton::HandleButtonClick);
    Unsubscribe();
}

void SwitchIconButton::ShowState(bool isOn) {
    hearth::Image* icon = _icon.Get();
    // The icon is optional; without it the button still flips its switch.
    if (!icon) return;
    icon->SetSprite(isOn ? _onSprite : _offSprite);
    icon->SetColor(isOn ? _onColor : _offColor);
}

void SwitchIconButton::HandleButtonClick() { Flip(); }

bool AudioMusicButton::TakeRecord() { return (_audioUserData = LiveRecord<AudioUserData>(*this)) != nullptr; }
// Without a record the switch shows as off.
bool AudioMusicButton::Current() const { return _audioUserData && _audioUserData->IsMusicOn(); }
// Only writes the record and leaves the icon alone; the button hears of the change through the
// event it joined in Subscribe, just as it does when another control flips the switch.
void AudioMusicButton::Flip() {
    if (_audioUserData) _audioUserData->SetIsMusicOn(!_audioUserData->IsMusicOn());
}
void AudioMusicButton::Subscribe() {
    if (_audioUserData) _audioUserData->OnMusicChanged.Add(this, &AudioMusicButton::HandleMusicChanged);
}
void AudioMusicButton::Unsubscribe() {
    if (_audioUserData) _audioUserData->OnMusicChanged.Remove(this, &AudioMusicButton::HandleMusicChanged);
}

bool AudioSoundButton::TakeRecord() { return (_audioUserData = LiveRecord<AudioUserData>(*this)) != nullptr; }
bool AudioSoundButton::Current() const { return _audioUserData && _audioUserData->IsSoundOn(); }
void AudioSoundButton::Flip() {
    if (_audioUserData) _audioUserData->SetIsSoundOn(!_audioUserData->IsSoundOn());
}
void AudioSoundButton::Subscribe() {
    if (_audioUserData) _audioUserData->OnSoundChanged.Add(this, &AudioSoundButton::HandleSoundChanged);
}
void AudioSoundButton::Unsubscribe() {
    if (_audioUserData) _audioUserData->OnSoundChanged.Remove(this, &AudioSoundButton::HandleSoundChanged);
}

bool AudioMusicSoundButton::TakeRecord() { return (_audioUserData = LiveRecord<AudioUserData>(*this)) != nullptr; }
bool AudioMusicSoundButton::Current() const { return _audioUserData && _audioUserData->IsMusicOn(); }
// One button stands for two switches, and music leads: with music off and sound on, enabling the
// button turns sound off as well.
void AudioMusicSoundButton::OnEnabledExtra() {
    if (_audioUserData) _audioUserData->SetIsSoundOn(_audioUserData->IsMusicOn());
}
void AudioMusicSoundButton::Flip() {
    if (!_audioUserData) return;
    _audioUserData->SetIsMusicOn(!_audioUserData->IsMusicOn());
    // Reads the music switch again after the flip, so sound takes the new value rather than its
    // own opposite. With music on and sound off, one click leaves both off.
    _audioUserData->SetIsSoundOn(_audioUserData->IsMusicOn());
}
// The music event is enough, since Current reports the music switch alone.
void AudioMusicSoundButton::Subscribe() {
    if (_audioUserData) _audioUserData->OnMusicChanged.Add(this, &AudioMusicSoundButton::HandleMusicChanged);
}
void AudioMusicSoundButton::Unsubscribe() {
    if (_audioUserData) _audioUserData->OnMusicChanged.Remove(this, &AudioMusicSoundButton::HandleMusicChanged);
}

// Works like the audio buttons, but on the vibration record and its single switch.
bool VibrateButton::TakeRecord() { return (_vibrateUserData = LiveRecord<VibrateUserData>(*this)) != nullptr; }
bool VibrateButton::Current() const { return _vibrateUserData && _vibrateUserData->IsOn(); }
void VibrateButton::Flip() {
    if (_vibrateUserData) _vibrateUserData->SetIsOn(!_vibrateUserData->IsOn());
}
void VibrateButton::Subscribe() {
    if (_vibrateUserData) _vibrateUserData->OnChanged.Add(this, &VibrateButton::HandleVibrationChanged);
}
void VibrateButton::Unsubscribe() {
    if (_vibrateUserData) _vibrateUserData->OnChanged.Remove(this, &VibrateButton::HandleVibrationChanged);
}

// --- Toggles ---

void SwitchToggle::OnCreated() {
    _toggle = hearth::Ref<hearth::Toggle>(GetComponent<hearth::Toggle>());
    if (!_toggle) hearth::Log::Warning(std::string(TypeName()) + ": no Toggle on " + GetSceneObject()->GetName());
    TakeRecord();
}

void SwitchToggle::OnEnabled() {
    // Runs before the check for a Toggle, so the combined control brings sound in line with music
    // even when there is no Toggle to show it.
    OnEnabledExtra();
    hearth::Toggle* toggle = _toggle.Get();
    if (!toggle) return;
    // Set before subscribing, so showing the switch does not write it back.
    toggle->SetIsOnWithoutNotify(Current());
    // Only the toggle's own event is joined here, not the record's, so a switch changed elsewhere
    // is picked up when this control is next enabled.
    toggle->OnValueChanged.Add(this, &SwitchToggle::HandleToggleValueChanged);
}

void SwitchToggle::OnDisabled() {
    if (hearth::Toggle* toggle = _toggle.Get()) toggle->OnValueChanged.Remove(this, &SwitchToggle::HandleToggleValueChanged);
}

bool AudioMusicToggle::TakeRecord() { return (_audioUserData = LiveRecord<AudioUserData>(*this)) != nullptr; }
bool AudioMusicToggle::Current() const { return _audioUserData && _audioUserData->IsMusicOn(); }
// Takes the value to store instead of inverting the record, so writing the same value twice gives
// the same result.
void AudioMusicToggle::Write(bool isOn) {
    if (_audioUserData) _audioUserData->SetIsMusicOn(isOn);
}

bool AudioSoundToggle::TakeRecord() { return (_audioUserData = LiveRecord<AudioUserData>(*this)) != nullptr; }
bool AudioSoundToggle::Current() const { return _audioUserData && _audioUserData->IsSoundOn(); }
void AudioSoundToggle::Write(bool isOn) {
    if (_audioUserData) _audioUserData->SetIsSoundOn(isOn);
}

bool AudioMusicSoundToggle::TakeRecord() { return (_audioUserData = LiveRecord<AudioUserData>(*this)) != nullptr; }
bool AudioMusicSoundToggle::Current() const { return _audioUserData && _audioUserData->IsMusicOn(); }
// Sound follows music here too, before Current is read for display.
void AudioMusicSoundToggle::OnEnabledExtra() {
    if (_audioUserData) _audioUserData->SetIsSoundOn(_audioUserData->IsMusicOn());
}
// Both switches get the value passed in, so they agree whatever they were before.
void AudioMusicSoundToggle::Write(bool isOn) {
    if (!_audioUserData) return;
    _audioUserData->SetIsMusicOn(isOn);
    _audioUserData->SetIsSoundOn(isOn);
}

bool VibrateToggle::TakeRecord() { return (_vibrateUserData = LiveRecord<VibrateUserData>(*this)) != nullptr; }
bool VibrateToggle::Current() const { return _vibrateUserData && _vibrateUserData->IsOn(); }
void VibrateToggle::Write(bool isOn) {
    if (_vibrateUserData) _vibrateUserData->SetIsOn(isOn);
}

// --- Click sound ---

void AudioPlaySoundButton::OnCreated() {
    _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
    if (!_button) hearth::Log::Warning("AudioPlaySoundButton: no Button on " + GetSceneObject()->GetName());
}

void AudioPlaySoundButton::OnEnabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Add(this, &AudioPlaySoundButton::HandleButtonClick);
}

// Removing the handler here pairs with the Add in OnEnabled; without it, each disable and enable
// would add the handler again.
void AudioPlaySoundButton::OnDisabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Remove(this, &AudioPlaySoundButton::HandleButtonClick);
}

void AudioPlaySoundButton::HandleButtonClick() {
    // A button without a clip stays silent.
    if (!_clip) return;
    // The manager is looked up at each click, so the button may be created before it, and a click
    // while there is none does nothing.
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(_clip, _volumeScale, false);
}

}  // namespace chimney
