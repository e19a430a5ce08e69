/*
 * Connects the widgets of the level screens to LevelManager. A click travels from the engine's
 * Button through the handler added by Attach to HandleButtonClick, which calls the manager.
 * Progress comes back through the manager's static events, while the two revive offer buttons poll
 * it in OnUpdate. Handlers added to those events in OnEnabled must be removed in OnDisabled,
 * because static events outlive the component. Displays reach the manager through Level() and cope
 * with its absence.
 */
#include "level/ui/LevelScreenControls.h"

#include <cmath>
#include <limits>

#include "ads/AdvertiseManager.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "level/LevelManager.h"

namespace chimney {
namespace {

// Instance() is asked only once HasInstance(false) has confirmed a manager, so callers must be
// ready for null.
LevelManager* Level() { return LevelManager::HasInstance(false) ? LevelManager::Instance() : nullptr; }

bool IsVideoLoaded() {
    return AdvertiseManager::HasInstance(false) && AdvertiseManager::Instance()->IsVideoLoaded();
}

ELevelState CurrentState() {
    LevelManager* level = Level();
    return level ? level->State() : ELevelState::None;
}

}  // namespace

int32_t RoundToEvenInt(float value) {
    // Not-a-number has to be caught first: it fails both range checks below, and casting it to an
    // integer is undefined.
    if (std::isnan(value)) return 0;
    // nearbyint rounds in the current mode, which is to-nearest-even unless a caller changed it.
    const float rounded = std::nearbyint(value);
    // As a float this limit is 2147483648, one more than the largest int32. The next float below
    // it is 2147483520, so whatever passes both checks fits the cast.
    if (rounded >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// A ratio of 0.125 gives 12.5 and shows 12, while 0.375 gives 37.5 and shows 38.
int32_t WholePercent(float ratio) {
    const float percent = ratio * 100.0f;  // single precision, as displayed
    return RoundToEvenInt(percent);
}

// --- Buttons ---

void LevelButton::OnCreated() {
    // The lookup happens once. Without a Button the component only warns, and Attach, Detach and
    // SetUsable then do nothing.
    _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
    if (!_button) hearth::Log::Warning(std::string(TypeName()) + ": no Button on " + GetSceneObject()->GetName());
}

bool LevelButton::IsUsable() const {
    hearth::Button* button = _button.Get();
    return button && button->Interactable();
}

// The flag keeps a repeated call from adding the handler twice, which would run one click two
// times.
void LevelButton::Attach() {
    hearth::Button* button = _button.Get();
    if (!button || _attached) return;
    button->OnClick.Add(static_cast<LevelButton*>(this), &LevelButton::HandleButtonClick);
    _attached = true;
}

void LevelButton::Detach() {
    hearth::Button* button = _button.Get();
    if (!_attached) return;
    // Cleared even if the button is already gone, so the flag cannot claim a handler that no
    // longer exists.
    _attached = false;
    if (button) button->OnClick.Remove(static_cast<LevelButton*>(this), &LevelButton::HandleButtonClick);
}

void LevelButton::SetUsable(bool usable) {
    if (hearth::Button* button = _button.Get()) button->SetInteractable(usable);
}

// A delay of zero or less makes the button usable at once, without starting a routine.
void LevelDelayedButton::OnEnabled() {
    Attach();
    if (_delay > 0) {
        SetUsable(false);
        StartRoutine(MakeUsableAfterDelay());
    } else {
        SetUsable(true);
    }
}

void LevelDelayedButton::OnDisabled() {
    SetUsable(false);
    Detach();
}

hearth::Routine LevelDelayedButton::MakeUsableAfterDelay() {
    co_await hearth::WaitSeconds(_delay);
    SetUsable(true);
}

void LevelBeginButton::HandleButtonClick() {
    if (LevelManager* level = LevelManager::Instance()) level->Begin(false);
}

void LevelHomeButton::HandleButtonClick() {
    if (LevelManager* level = LevelManager::Instance()) level->Home();
}

void LevelNextButton::HandleButtonClick() {
    LevelManager* level = LevelManager::Instance();
    if (!level) return;
    // Taken before Home(), so that a manager which does not survive the call is skipped and not
    // used through a dangling pointer.
    hearth::Ref<LevelManager> alive(level);
    level->Home();
    // Going home may have disabled this button and anything else; the manager decides alone.
    if (alive) alive->Begin(false);
}

void LevelPauseButton::HandleButtonClick() {
    if (LevelManager* level = LevelManager::Instance()) level->Pause(true);
}

void LevelResumeButton::HandleButtonClick() {
    if (LevelManager* level = LevelManager::Instance()) level->Pause(false);
}

void LevelTutorialButton::HandleButtonClick() {
    if (LevelManager* level = LevelManager::Instance()) level->Begin(true);
}

void LevelCancelToWatchAdsButton::OnEnabled() {
    SetUsable(false);
    // Each new offer starts the full wait again.
    _waitTime = _delay;
    Attach();
}

void LevelCancelToWatchAdsButton::OnDisabled() {
    SetUsable(false);
    Detach();
}

void LevelCancelToWatchAdsButton::OnUpdate() {
    // The wait runs only during the offer itself; time spent enabled in another state does not
    // count.
    if (CurrentState() != ELevelState::GameOver0) return;
    // The wait must fall below zero, not just reach it. With a delay of 1 and frames of 0.25
    // seconds it stands at exactly 0 after four frames, and the button becomes usable on the
    // fifth.
    if (_waitTime >= 0) _waitTime -= hearth::Time::DeltaTime();
    if (_waitTime < 0 && !IsUsable()) SetUsable(true);
}

void LevelCancelToWatchAdsButton::HandleButtonClick() {
    if (LevelManager* level = LevelManager::Instance()) level->CancelToWatchAds();
}

void LevelWatchAdsButton::OnEnabled() {
    // OnDisabled leaves the old animation running, so it is stopped here and the icon set upright;
    // otherwise two sequences would turn the same icon.
    _sequence.Stop();
    if (hearth::Graphic* icon = _videoImage.Get()) {
        hearth::Transform* t = icon->GetTransform();
        t->SetLocalEulerAngles(hearth::Vector3(0));
        hearth::Ref<hearth::Transform> target(t);
        // The tween holds a Ref and not a bare pointer, so a step that runs after the transform is
        // gone does nothing.
        auto rotate = [target](float angle) {
            if (hearth::Transform* tr = target.Get()) tr->SetLocalEulerAngles(hearth::Vector3(0, 0, angle));
        };
        _sequence = hearth::Tween::Sequence();
        float from = 0;
        for (size_t i = 0; i < std::size(WIGGLE); ++i) {
            const WiggleStep& step = WIGGLE[i];
            // A step that keeps the previous angle becomes a pause. The table gives a wait of 0.4
            // seconds, turns from 0 to 8, -8, 8, -8 and back to 0, then a wait of 0.6 seconds,
            // because the last two angles are both 0.
            if (i == 0 || step.angle == from) {
                _sequence.AppendInterval(step.duration);
            } else {
                _sequence.Append(hearth::Tween::Float(from, step.angle, step.duration, rotate));
            }
            from = step.angle;
        }
        _sequence.SetLoops(-1).SetLink(icon->GetSceneObject());
    }
    SetUsable(IsVideoLoaded());
    Attach();
}

void LevelWatchAdsButton::OnDisabled() {
    // The icon's animation goes on; it is replaced when the button is enabled again.
    SetUsable(false);
    Detach();
}

void LevelWatchAdsButton::OnUpdate() {
    LevelManager* level = Level();
    if (!level || level->State() != ELevelState::GameOver0) return;
    // Covers a video that finishes loading while the offer is open; one that was ready earlier has
    // already been noticed in OnEnabled.
    if (!IsUsable() && IsVideoLoaded()) SetUsable(true);
    if (hearth::Image* image = _percentImage.Get()) image->SetFillAmount(level->WaitTimeRatio());
    // Rounded, not cut off: 4.6 seconds left shows 5, and 0.5 already shows 0.
    if (hearth::Label* text = _countDownText.Get()) text->SetText(hearth::Format(_format, RoundToEvenInt(level->WaitTime())));
}

void LevelWatchAdsButton::HandleButtonClick() {
    // Not usable first, so a second tap cannot ask for a second video.
    SetUsable(false);
    if (LevelManager* level = LevelManager::Instance()) level->WatchAds();
}

// --- Displays ---

void LevelProgressBar::OnEnabled() {
    if (LevelManager* level = Level()) {
        // In Complete the bar keeps what it last displayed and does not take the manager's ratio.
        if (level->State() != ELevelState::Complete) {
            ShowLevel();
            ShowRatio(level->ProgressRatio(), false);
        }
    }
    LevelManager::OnStateEntered.Add(this, &LevelProgressBar::HandleStateEntered);
    LevelManager::OnProgressRatioChanged.Add(this, &LevelProgressBar::HandleRatioChanged);
}

void LevelProgressBar::OnDisabled() {
    LevelManager::OnStateEntered.Remove(this, &LevelProgressBar::HandleStateEntered);
    LevelManager::OnProgressRatioChanged.Remove(this, &LevelProgressBar::HandleRatioChanged);
}

void LevelProgressBar::HandleStateEntered(ELevelState state) {
    // These states leave the bar alone, so the finished level's number and ratio stay on show. Any
    // other state sets both at once, without a slide.
    if (state == ELevelState::None || state == ELevelState::BeforeComplete || state == ELevelState::Complete) return;
    ShowLevel();
    if (LevelManager* level = Level()) ShowRatio(level->ProgressRatio(), false);
}

void LevelProgressBar::HandleRatioChanged(float ratio) { ShowRatio(ratio, true); }

void LevelProgressBar::ShowLevel() {
    hearth::Label* text = _levelText.Get();
    LevelManager* level = Level();
    if (text && level) text->SetText(hearth::Format(_levelFormat, level->ProgressLevel()));
}

void LevelProgressBar::ShowRatio(float ratio, bool animated) {
    _tween.Stop();  // where it stands: no jump to its end
    if (animated && _tweenDuration > 0) {
        hearth::Ref<LevelProgressBar> self(this);
        // The slide starts from _ratio, which Apply updates at every step. If a slide from 0.2 to
        // 0.6 is interrupted at 0.4 by a new ratio of 0.8, the next one runs from 0.4 to 0.8 over
        // the full duration.
        _tween = hearth::Tween::Float(_ratio, ratio, _tweenDuration, [self](float v) {
                     if (self) self->Apply(v);
                 }).SetLink(this);
        return;
    }
    Apply(ratio);
}

// Both the immediate and the sliding path end here, so the images, the percentage and _ratio agree
// at every step and the number counts along with the bar.
void LevelProgressBar::Apply(float value) {
    _ratio = value;
    if (hearth::Image* image = _percentImage.Get()) image->SetFillAmount(value);
    if (hearth::Image* image = _percentImage2.Get()) image->SetFillAmount(value);
    if (hearth::Label* text = _percentText.Get()) text->SetText(hearth::Format(_percentFormat, WholePercent(value)));
}

void LevelProgressPercentText::OnCreated() {
    _text = hearth::Ref<hearth::Label>(GetComponent<hearth::Label>());
    if (!_text) hearth::Log::Warning("LevelProgressPercentText: no Label on " + GetSceneObject()->GetName());
}

void LevelProgressPercentText::OnEnabled() {
    if (LevelManager* level = Level()) HandleRatioChanged(level->ProgressRatio());
    LevelManager::OnProgressRatioChanged.Add(this, &LevelProgressPercentText::HandleRatioChanged);
}

void LevelProgressPercentText::OnDisabled() {
    LevelManager::OnProgressRatioChanged.Remove(this, &LevelProgressPercentText::HandleRatioChanged);
}

void LevelProgressPercentText::HandleRatioChanged(float ratio) {
    hearth::Label* text = _text.Get();
    if (!text) return;
    const int32_t n = WholePercent(ratio);
    // The test is on the rounded percent: a ratio of 0.004 still shows the default text, 0.006
    // shows 1 through the format.
    text->SetText(n <= 0 ? _default : hearth::Format(_format, n));
}

void LevelProgressScoreText::OnCreated() {
    _text = hearth::Ref<hearth::Label>(GetComponent<hearth::Label>());
    if (!_text) hearth::Log::Warning("LevelProgressScoreText: no Label on " + GetSceneObject()->GetName());
}

void LevelProgressScoreText::OnEnabled() {
    if (LevelManager* level = Level()) HandleScoreChanged(level->ProgressScore());
    LevelManager::OnProgressScoreChanged.Add(this, &LevelProgressScoreText::HandleScoreChanged);
}

void LevelProgressScoreText::OnDisabled() {
    LevelManager::OnProgressScoreChanged.Remove(this, &LevelProgressScoreText::HandleScoreChanged);
}

void LevelProgressScoreText::HandleScoreChanged(int64_t score) {
    hearth::Label* text = _text.Get();
    if (!text) return;
    // Negative scores show the default text too.
    text->SetText(score <= 0 ? _default : hearth::Format(_format, score));
}

void LevelCameraPauseMask::OnCreated() {
    hearth::Camera* camera = GetComponent<hearth::Camera>();
    _camera = hearth::Ref<hearth::Camera>(camera);
    if (camera)
        _defaultMask = camera->CullingMask();
    else
        hearth::Log::Warning("LevelCameraPauseMask: no Camera on " + GetSceneObject()->GetName());
}

void LevelCameraPauseMask::OnEnabled() {
    // Applies the mask at once, so a camera enabled during a pause is masked without waiting for
    // an event. Without a manager the state is None, which gives the default mask.
    HandleStateEntered(CurrentState());
    LevelManager::OnStateEntered.Add(this, &LevelCameraPauseMask::HandleStateEntered);
}

// The camera keeps the mask it had; the next enable sets it afresh from the current state.
void LevelCameraPauseMask::OnDisabled() { LevelManager::OnStateEntered.Remove(this, &LevelCameraPauseMask::HandleStateEntered); }

void LevelCameraPauseMask::HandleStateEntered(ELevelState state) {
    if (hearth::Camera* camera = _camera.Get()) camera->SetCullingMask(state == ELevelState::Pause ? _pauseMask : _defaultMask);
}

}  // namespace chimney
