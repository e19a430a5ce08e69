#include "app/GameScreens.h"

#include <string>

#include "ads/ui/AdvertiseControls.h"
#include "audio/ui/AudioControls.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ModalLayer.h"
#include "engine/ui/Reflow.h"
#include "engine/ui/UiSystem.h"
#include "level/LevelManager.h"
#include "level/ui/LevelScreenControls.h"
#include "persistence/ui/UserDataBestScoreText.h"
#include "platform/ui/AdsOverlay.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Widgets.h"
#include "ui/TweenColor.h"
#include "ui/InterfaceWidgets.h"
#include "ui/OptimizeScrollView.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Layout.h"
#include <algorithm>
#include <cstdio>

namespace chimney::app {

using namespace hearth;
namespace look = ui::look;
using paint::Icon;
using paint::MakeIcon;

namespace {

// Opens or closes a panel of the screens (settings) from a button on another one.
class ScreenOpenButton final : public Behaviour {
    HEARTH_COMPONENT(ScreenOpenButton)

public:
    // Activated or deactivated as a whole on each click, according to _show. The default opens the
    // target; the Done button of the settings flips it to close.
    Ref<SceneObject> _target;
    bool _show = true;
    void DeclareFields(FieldList& f) override { f("_target", _target)("_show", _show); }

protected:
    // The button is looked up on this same object, so the component has to be added to an object
    // that already carries a Button. Without one, the null checks below leave it doing nothing.
    void OnCreated() override { _button = Ref<Button>(GetComponent<Button>()); }
    void OnEnabled() override {
        if (Button* b = _button.Get()) b->OnClick.Add(this, &ScreenOpenButton::HandleButtonClick);
    }
    // Mirrors OnEnabled: each enable adds one handler and each disable takes it away, so showing a
    // screen repeatedly does not make one click run the handler several times.
    void OnDisabled() override {
        if (Button* b = _button.Get()) b->OnClick.Remove(this, &ScreenOpenButton::HandleButtonClick);
    }

private:
    void HandleButtonClick() {
        if (SceneObject* target = _target.Get()) target->SetActive(_show);
    }
    Ref<Button> _button;
};

// A panel that closes itself when the level leaves the state it was opened in (settings
// opened from home does not stay over a level that starts).
class CloseOnStateChange final : public Behaviour {
    HEARTH_COMPONENT(CloseOnStateChange)

protected:
    void OnEnabled() override { LevelManager::OnStateEntered.Add(this, &CloseOnStateChange::HandleStateEntered); }
    void OnDisabled() override { LevelManager::OnStateEntered.Remove(this, &CloseOnStateChange::HandleStateEntered); }

private:
    // The new state is ignored on purpose: entering any state closes the panel. The handler is
    // registered only while the panel is enabled, so a closed panel does not listen.
    void HandleStateEntered(ELevelState) { GetSceneObject()->SetActive(false); }
};

// The tutorial hand presses and lifts, over and over (real time).
class TutorialHandMotion final : public Behaviour {
    HEARTH_COMPONENT(TutorialHandMotion)

protected:
    void OnEnabled() override {
        // A tween left from an earlier enable is stopped first, so two of them never drive the
        // same scale.
        _tween.Stop();
        Ref<Transform> t(GetTransform());
        // One leg takes 0.55 s from full size to 0.82, and Yoyo plays it back, so a whole press
        // and lift lasts 1.1 s; -1 repeats it without end. The lambda holds a Ref and not a raw
        // pointer, so a step that comes after the transform is gone does nothing.
        _tween = Tween::Float(1.0f, 0.82f, 0.55f, [t](float s) {
                     if (Transform* tr = t.Get()) tr->SetLocalScale(Vector3(s, s, 1));
                 })
                     .SetEase(Ease::InOutSine)
                     .SetLoops(-1, LoopType::Yoyo)
                     .SetRealTime()
                     .SetLink(this);
    }
    void OnDisabled() override {
        _tween.Stop();
        // The tween can be stopped at any scale between 0.82 and 1, so the size is put back for
        // the next time the hand is shown.
        GetTransform()->SetLocalScale(Vector3(1));
    }

private:
    Tween _tween;
};


// ---- level select: every level up to the highest unlocked one, then a row of locked ones

constexpr int LEVEL_COLUMNS = 5;

class LevelSelectScreen;

// One cell of the level grid: its number and whether it is won, next or locked.
class LevelSelectCell final : public Behaviour, public IOptimizeScrollViewItem {
    HEARTH_COMPONENT(LevelSelectCell)

public:
    Ref<Button> _button;
    Ref<Label> _number, _mark;
    Ref<Image> _back;
    Ref<LevelSelectScreen> _screen;
    void DeclareFields(FieldList& f) override {
        f("_button", _button)("_number", _number)("_mark", _mark)("_back", _back)("_screen", _screen);
    }
    void OnUpdateItem(int index) override;

protected:
    void OnEnabled() override {
        if (Button* b = _button.Get()) b->OnClick.Add(this, &LevelSelectCell::HandleClick);
    }
    void OnDisabled() override {
        if (Button* b = _button.Get()) b->OnClick.Remove(this, &LevelSelectCell::HandleClick);
    }

private:
    void HandleClick();
    int32_t _level = 0;
};

// The level-select panel: sizes its grid from the level records each time it opens and
// scrolls to the next level; a won or the next level chosen is offered on the home screen.
class LevelSelectScreen final : public Behaviour {
    HEARTH_COMPONENT(LevelSelectScreen)

public:
    Ref<OptimizeScrollView> _grid;
    void DeclareFields(FieldList& f) override { f("_grid", _grid); }
    int32_t Highest() const { return _highest; }
    int32_t Count() const { return _count; }
    void Choose(int32_t level) {
        if (level < 1 || level > _highest) return;  // locked
        GetSceneObject()->SetActive(false);
        if (LevelManager* levels = LevelManager::Instance()) levels->Home(level);
    }

protected:
    void OnEnabled() override {
        _highest = LevelManager::HasInstance(false) ? std::max<int32_t>(1, LevelManager::Instance()->HighestLevel()) : 1;
        // A row of locked levels after the highest (never past the largest level number).
        const int64_t count = std::min<int64_t>(static_cast<int64_t>(_highest) + LEVEL_COLUMNS, INT32_MAX - LEVEL_COLUMNS);
        _count = static_cast<int32_t>(count);
        if (OptimizeScrollView* grid = _grid.Get()) {
            grid->SetColumn(LEVEL_COLUMNS);
            grid->SetRow(static_cast<int>((count + LEVEL_COLUMNS - 1) / LEVEL_COLUMNS));
            grid->Refresh();  // the records may have changed since it last showed
            grid->ScrollToItemIndex(_highest - 1);
        }
    }

private:
    int32_t _highest = 1, _count = LEVEL_COLUMNS + 1;
};

void LevelSelectCell::OnUpdateItem(int index) {
    LevelSelectScreen* screen = _screen.Get();
    _level = index + 1;
    const bool exists = screen && _level <= screen->Count();
    if (Button* b = _button.Get()) b->GetSceneObject()->SetActive(exists);
    if (!exists) return;
    const bool won = _level < screen->Highest(), next = _level == screen->Highest();
    char number[16];
    std::snprintf(number, sizeof number, "%d", _level);
    if (Label* n = _number.Get()) {
        n->SetText(number);
        n->SetColor(won || next ? Colors::White : look::MUTED);
    }
    // Won: a star on green; next: a play mark on red; locked: dim, not pressable.
    if (Label* m = _mark.Get()) m->SetText(won ? "\xE2\x98\x85" : next ? "\xE2\x96\xB6" : "");
    if (Image* back = _back.Get())
        back->SetColor(won ? Color(0.10f, 0.42f, 0.22f, 1) : next ? look::PRIMARY : Color(0.12f, 0.15f, 0.26f, 1));
    if (Button* b = _button.Get()) b->SetInteractable(won || next);
}

void LevelSelectCell::HandleClick() {
    if (LevelSelectScreen* screen = _screen.Get()) screen->Choose(_level);
}

// Searches depth first, the object itself before its children, and returns the first one that has
// both the name and a Button. An object with the right name but no Button does not end the search.
// The root matters: "HomeButton" exists in the pause, complete and game over panels, so callers
// pass the panel of the current state. A null root gives null.
Button* FindButtonIn(SceneObject* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->GetName() == name)
        if (Button* b = root->GetComponent<Button>()) return b;
    for (Transform* child : root->GetTransform()->Children())
        if (Button* b = FindButtonIn(child->GetSceneObject(), name)) return b;
    return nullptr;
}

// The order counts: the null test and IsAlive must pass before a method of the button is called.
bool IsLive(Button* b) { return b && IsAlive(b) && b->IsActiveAndEnabled(); }

// Sends the button a submit event, so the key takes the button's own path and does not repeat its
// action here. A null, destroyed, hidden or disabled button is skipped, which lets callers pass
// the result of FindButtonIn unchecked.
void PressButton(Button* b) {
    if (!IsLive(b)) return;
    BaseEventData data;
    data.eventSystem = EventSystem::Current();
    b->OnSubmit(data);
}

// The desktop keyboard: Space is the throw touch, Esc pauses / resumes / backs out of
// settings, Enter takes the screen's main button when nothing is selected.
class ScreensKeyboard final : public Behaviour {
    HEARTH_COMPONENT(ScreensKeyboard)

public:
    // The same id is used for pressing and lifting, so FingerUp ends exactly the touch that
    // FingerDown began.
    static constexpr int FINGER = 9;
    // A copy, assigned at the end of the build when all the panels exist.
    GameScreens screens;
    // Worked out when Space goes down, so it follows the current window size: 1280 by 720 gives
    // (640, 324).
    Vector2 TouchPoint() const { return {Screen::Width() * 0.5f, Screen::Height() * 0.45f}; }

protected:
    void OnUpdate() override {
        LevelManager* level = LevelManager::HasInstance(false) ? LevelManager::Instance() : nullptr;
        const ELevelState state = level ? level->State() : ELevelState::None;
        const bool playing = state == ELevelState::Play || state == ELevelState::Tutorial;
        if (!_touch) _touch = &ScriptedInput::Install();
        if (_holding && (!playing || !Input::GetKey(KeyCode::Space))) {
            _touch->FingerUp(FINGER);
            _holding = false;
        } else if (!_holding && playing && !ModalLayer::Topmost() && Input::GetKeyDown(KeyCode::Space)) {
            _touch->FingerDown(FINGER, TouchPoint());
            _holding = true;
        }

        // An open modal panel (settings, pause, the services' panels, popups, the share sheet,
        // the advert's screens) owns the keys: the event system gave them to it, and Escape
        // closed it this frame if it was open when the keys were read.
        EventSystem* events = EventSystem::Current();
        if (ModalLayer::Topmost() || (events && events->KeysMetModal())) return;
        if (Input::GetKeyDown(KeyCode::Escape) && state == ELevelState::Play)
            PressButton(FindButtonIn(screens.playPanel, "PauseButton"));
        if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) {
            // A control selected before this frame was pressed by the event system already.
            if (_selectionWasLive) return;
            switch (state) {
                case ELevelState::Home: PressButton(FindButtonIn(screens.homePanel, "PlayButton")); break;
                case ELevelState::Complete: PressButton(FindButtonIn(screens.completePanel, "ContinueButton")); break;
                case ELevelState::GameOver0: PressButton(FindButtonIn(screens.gameOver0Panel, "WatchVideoButton")); break;
                case ELevelState::GameOver1: PressButton(FindButtonIn(screens.gameOver1Panel, "RetryButton")); break;
                    default: break;
            }
        }
    }
    void OnLateUpdate() override {
        EventSystem* events = EventSystem::Current();
        SceneObject* selected = events ? events->CurrentSelected() : nullptr;
        _selectionWasLive = selected && selected->IsActiveInHierarchy();
    }
    void OnDisabled() override {
        if (_holding && _touch) _touch->FingerUp(FINGER);
        _holding = false;
    }

private:
    ScriptedInput* _touch = nullptr;  // owned by the input system
    bool _holding = false;
    bool _selectionWasLive = false;
};

// Makes a holder that fills its parent. A screen's veil and panel go inside it, so one SetActive
// on the holder shows or hides them together.
SceneObject* Container(SceneObject* parent, const char* name) {
    SceneObject* o = CreateUiObject(name, parent);
    ui::Fill(o);
    return o;
}

SceneObject* CentredPanel(SceneObject* parent, const char* name, Vector2 size, float y = 0) {
    Image* panel = ui::MakePanel(parent, name);
    ui::Place(panel->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, y}, size);
    return panel->GetSceneObject();
}

// Anchored to the panel's top centre, so y is negative and counts downwards. The box is 16 higher
// than the font size: a 52 title gets 68.
Label* Title(SceneObject* panel, const std::string& text, float y, float size = 52) {
    Label* label = ui::MakeText(panel, "Title", text, size, TextAnchor::MiddleCenter, true);
    ui::Place(label->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, y}, {560, size + 16});
    return label;
}

Label* Line(SceneObject* panel, const char* name, const std::string& text, float size, float y, Color color = Colors::White,
            bool bold = false) {
    Label* label = ui::MakeText(panel, name, text, size, TextAnchor::MiddleCenter, bold);
    ui::Place(label->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, y}, {560, size + 14});
    label->SetColor(color);
    return label;
}

// Anchor and pivot are both at the bottom centre, so y is the gap between the panel's lower edge
// and the button's. In the pause panel Home sits at 32 and is 76 high, ending at 108, and Resume
// at 122 leaves 14 between them.
Button* PanelButton(SceneObject* panel, const char* name, const std::string& caption, ui::ButtonStyle style, Icon icon,
                    Vector2 position, Vector2 size) {
    Button* b = ui::MakeButton(panel, name, caption, style, MakeIcon(icon, 96));
    ui::Place(b->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, position, size, {0.5f, 0});
    return b;
}

template <typename T>
T* Attach(Button* b) {
    // The component goes on the button's own object, where one such as ScreenOpenButton looks for
    // its Button.
    return b->GetSceneObject()->AddComponent<T>();
}

// A row of the settings: icon, name, and a switch on the right.
Toggle* SwitchRow(SceneObject* panel, const char* name, const char* caption, Icon icon, float y) {
    SceneObject* row = CreateUiObject((std::string(name) + "Row").c_str(), panel);
    ui::Place(row, {0.5f, 1}, {0.5f, 1}, {0, y}, {460, 72});
    Image* image = ui::MakeImage(row, "Icon", MakeIcon(icon, 96), look::SNOW);
    ui::Place(image->GetSceneObject(), {0, 0.5f}, {0, 0.5f}, {24, 0}, {44, 44});
    image->SetRaycastTarget(false);
    Label* label = ui::MakeText(row, "Label", caption, look::BUTTON, TextAnchor::MiddleLeft, true);
    ui::Place(label->GetSceneObject(), {0, 0}, {1, 1}, {70, 0}, {-140, 0}, {0, 0.5f});
    label->GetComponent<RectTransform>()->SetAnchoredPosition({70, 0});

    // A pill track, green while on, and a knob that slides across it.
    Image* track = ui::MakeImage(row, name, paint::MakePill(112, 56), {0.18f, 0.22f, 0.36f, 1});
    ui::Place(track->GetSceneObject(), {1, 0.5f}, {1, 0.5f}, {0, 0}, {92, 46}, {1, 0.5f});
    Image* on = ui::MakeImage(track->GetSceneObject(), "On", paint::MakePill(112, 56), Color(0.19f, 0.80f, 0.34f, 1));
    ui::Fill(on->GetSceneObject());
    on->SetRaycastTarget(false);
    Image* knob = ui::MakeImage(track->GetSceneObject(), "Knob", ui::Kit::Get().circle, Colors::White);
    ui::Place(knob->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-23, 0}, {38, 38});
    knob->SetRaycastTarget(false);
    SceneObject* switchObject = track->GetSceneObject();
    const bool wasActive = switchObject->IsActiveSelf();
    switchObject->SetActive(false);  // the decoration is set up before it goes live
    auto* toggle = switchObject->AddComponent<Toggle>();
    toggle->SetTargetGraphic(track);
    toggle->SetCheckGraphic(on);
    auto* slide = switchObject->AddComponent<ToggleSlider>();
    slide->_slider = Ref<Graphic>(knob);
    slide->_onPosition = {23, 0};
    slide->_offPosition = {-23, 0};
    slide->_offColor = {0.72f, 0.76f, 0.86f, 1};
    switchObject->SetActive(wasActive);
    return toggle;
}

}  // namespace

// Finds an enabled control by its object's name and gives its centre. It looks through Selectable
// objects, not only Button, and takes the first match, so a name used on two visible screens is
// ambiguous. When nothing matches it returns false and leaves `centre` untouched.
bool FindActiveButton(const std::string& name, Vector2& centre) {
    static std::vector<Selectable*> buttons;  // kept: looking allocates nothing once grown
    World::Get().FindObjectsOfType(buttons);
    for (Selectable* b : buttons) {
        if (!IsAlive(b) || !b->IsActiveAndEnabled() || b->GetSceneObject()->GetName() != name) continue;
        RectTransform* rt = b->GetComponent<RectTransform>();
        if (!rt) continue;
        // Corners 0 and 2 are opposite, so their midpoint is the centre whatever the pivot: x from
        // 100 to 300 gives 200.
        auto corners = rt->GetWorldCorners();
        centre = Vector2((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
        return true;
    }
    return false;
}

namespace {

// The level and its progress, top centre.
void BuildLevelProgressBar(SceneObject* canvas, GameScreens& s) {
    SceneObject* bar = CreateUiObject("LevelProgressBar", canvas);
    ui::Place(bar, {0.5f, 1}, {0.5f, 1}, {0, -16}, {460, 74}, {0.5f, 1});
    Label* level = ui::MakeText(bar, "Level", "", 26, TextAnchor::MiddleLeft, true);
    ui::Place(level->GetSceneObject(), {0, 1}, {1, 1}, {0, 0}, {0, 36}, {0.5f, 1});
    Label* percent = ui::MakeText(bar, "Percent", "", 22, TextAnchor::MiddleRight, true);
    ui::Place(percent->GetSceneObject(), {0, 1}, {1, 1}, {0, 0}, {0, 36}, {0.5f, 1});
    percent->SetColor(look::WARM);
    Image* track = ui::MakeImage(bar, "Track", paint::MakePill(460, 26), look::TRACK);
    ui::Place(track->GetSceneObject(), {0, 0}, {1, 0}, {0, 6}, {0, 26}, {0.5f, 0});
    track->SetRaycastTarget(false);
    Image* fill = ui::MakeImage(bar, "Fill", paint::MakePill(460, 26), look::ACCENT);
    ui::Place(fill->GetSceneObject(), {0, 0}, {1, 0}, {0, 6}, {0, 26}, {0.5f, 0});
    fill->SetType(Image::Type::Filled);
    fill->SetFillMethod(Image::FillMethod::Horizontal);
    fill->SetFillAmount(0);
    fill->SetRaycastTarget(false);
    auto* progress = bar->AddComponent<LevelProgressBar>();
    progress->_levelText = Ref<Label>(level);
    progress->_percentImage = Ref<Image>(fill);
    progress->_percentText = Ref<Label>(percent);
    // Portrait: under the row of the pause button and the score (and the home screen's
    // coins), which share the top edge with it on a wide screen.
    Reflow::Add(*bar, {{0.5f, 1}, {0.5f, 1}, {0, -104}, {560, 74}, {0.5f, 1}});
    bar->SetActive(false);
    s.levelProgressBar = bar;
}

// The score, top right.
void BuildScoreText(SceneObject* canvas, GameScreens& s) {
    SceneObject* score = CreateUiObject("ScoreText", canvas);
    ui::Place(score, {1, 1}, {1, 1}, {-28, -14}, {240, 84}, {1, 1});
    Label* caption = ui::MakeText(score, "Caption", "SCORE", 18, TextAnchor::UpperRight, true);
    caption->SetColor(look::MUTED);
    Label* value = ui::MakeText(score, "Value", "0", look::NUMBER, TextAnchor::LowerRight, true);
    auto* text = value->GetSceneObject()->AddComponent<LevelProgressScoreText>();
    text->_default = "0";
    score->SetActive(false);
    s.scoreText = score;
}

// The tutorial's messages, a band in the upper third.
void BuildTutorialMessages(SceneObject* canvas, GameScreens& s) {
    Label* description = ui::MakeText(canvas, "DescriptionText", "", 34, TextAnchor::MiddleCenter, true);
    ui::Place(description->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -150}, {1000, 110}, {0.5f, 1});
    description->SetWrap(true);
    // Portrait: the screen's width less a margin, two lines tall, under the progress bar.
    Reflow::Add(*description->GetSceneObject(), {{0, 1}, {1, 1}, {0, -200}, {-48, 130}, {0.5f, 1}});
    description->SetShadow({0, 0.01f, 0.06f, 0.8f}, {2.5f, -2.5f});
    description->GetSceneObject()->SetActive(false);
    s.descriptionText = description;
}

// The tutorial hand, where a thumb would hold.
void BuildTutorialHand(SceneObject* canvas, GameScreens& s) {
    Image* hand = ui::MakeImage(canvas, "TutorialHand", MakeIcon(Icon::Hand, 160, 5), Colors::White);
    ui::Place(hand->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {0, 150}, {120, 120});
    hand->SetRaycastTarget(false);
    hand->GetSceneObject()->AddComponent<TutorialHandMotion>();
    hand->GetSceneObject()->SetActive(false);
    s.tutorialHand = hand->GetSceneObject();
}

// Play: the pause button, top left; the centre stays free.
void BuildPlayPanel(SceneObject* canvas, GameScreens& s) {
    SceneObject* play = Container(canvas, "PlayPanel");
    Button* pause = ui::MakeButton(play, "PauseButton", "", ui::ButtonStyle::Icon, MakeIcon(Icon::Pause, 96));
    ui::Place(pause->GetSceneObject(), {0, 1}, {0, 1}, {28, -16}, {76, 76}, {0, 1});
    Attach<LevelPauseButton>(pause);
    play->SetActive(false);
    s.playPanel = play;
}

// Settings (built before home, which opens it).
void BuildSettingsPanel(SceneObject* canvas, GameScreens& s) {
    SceneObject* settings = Container(canvas, "SettingsPanel");
    ui::MakeVeil(settings);
    SceneObject* panel = CentredPanel(settings, "Panel", {560, 520});
    panel->GetComponent<Image>()->SetColor(look::PANEL_SOLID);
    panel->AddComponent<ui::PanelAppear>();
    Title(panel, "Settings", -50);
    SwitchRow(panel, "MusicToggle", "Music", Icon::Music, -124)->GetSceneObject()->AddComponent<AudioMusicToggle>();
    SwitchRow(panel, "SoundToggle", "Sound", Icon::Sound, -204)->GetSceneObject()->AddComponent<AudioSoundToggle>();
    SwitchRow(panel, "VibrationToggle", "Vibration", Icon::Vibrate, -284)->GetSceneObject()->AddComponent<VibrateToggle>();
    Button* privacy = PanelButton(panel, "PrivacyButton", "Privacy options", ui::ButtonStyle::Secondary, Icon::Shield,
                                  {-105, 40}, {300, 72});
    Attach<AdvertiseResetConsentButton>(privacy);
    Button* close = PanelButton(panel, "CloseButton", "Done", ui::ButtonStyle::Primary, Icon::Close, {165, 40}, {180, 72});
    auto* closer = Attach<ScreenOpenButton>(close);
    closer->_target = Ref<SceneObject>(settings);
    closer->_show = false;
    // The build's version, small in the bottom corner, under the buttons.
    Label* version = ui::MakeText(panel, "Version", "", 16, TextAnchor::MiddleRight);
    ui::Place(version->GetSceneObject(), {1, 0}, {1, 0}, {-22, 10}, {200, 24}, {1, 0});
    version->SetColor(look::MUTED);
    version->GetSceneObject()->SetActive(false);  // the format is set before it shows
    version->GetSceneObject()->AddComponent<Version>()->_format = "v{0}";
    version->GetSceneObject()->SetActive(true);
    settings->AddComponent<CloseOnStateChange>();
    settings->AddComponent<ModalLayer>()->AddCloseButton(close);
    settings->SetActive(false);
    s.settingsPanel = settings;
}


// The level select (built before home, which opens it).
void BuildLevelSelectPanel(SceneObject* canvas, GameScreens& s) {
    SceneObject* root = Container(canvas, "LevelSelectPanel");
    ui::MakeVeil(root);
    SceneObject* panel = CentredPanel(root, "Panel", {640, 620});
    panel->GetComponent<Image>()->SetColor(look::PANEL_SOLID);
    panel->AddComponent<ui::PanelAppear>();
    Reflow::Add(*panel, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {640, 1000}, {0.5f, 0.5f}});
    Title(panel, "Levels", -50);
    auto* screen = root->AddComponent<LevelSelectScreen>();

    SceneObject* view = CreateUiObject("LevelGrid", panel);
    ui::Place(view, {0.5f, 0}, {0.5f, 1}, {0, 130}, {560, -250}, {0.5f, 0});
    Image* well = ui::MakeImage(view, "Well", ui::Kit::Get().button, look::TRACK, true);
    ui::Fill(well->GetSceneObject(), -6);
    view->SetActive(false);  // set up before the grid sizes its views
    SceneObject* viewport = CreateUiObject("Viewport", view);
    ui::Fill(viewport);
    viewport->AddComponent<RectMask2D>();
    viewport->AddComponent<Image>()->SetColor({1, 1, 1, 0.001f});  // drags and the wheel between cells
    SceneObject* content = CreateUiObject("Content", viewport);
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->SetContent(content->GetComponent<RectTransform>());
    scroll->SetViewport(viewport->GetComponent<RectTransform>());
    // Both axes, so the views make five columns; the content is exactly as wide as the
    // viewport, so it only ever moves up and down.
    scroll->Horizontal = true;
    SceneObject* cell = SceneObject::CreateTemplate("LevelCell");
    EnsureRectTransform(*cell).SetSizeDelta({112, 104});
    Button* button = ui::MakeButton(cell, "LevelButton", "", ui::ButtonStyle::Secondary);
    ui::Fill(button->GetSceneObject(), 6);
    Label* number = ui::MakeText(button->GetSceneObject(), "Number", "", look::NUMBER, TextAnchor::MiddleCenter, true);
    ui::Place(number->GetSceneObject(), {0, 0.36f}, {1, 1}, {0, -2}, {0, -4});
    Label* mark = ui::MakeText(button->GetSceneObject(), "Mark", "", 20, TextAnchor::MiddleCenter, true);
    ui::Place(mark->GetSceneObject(), {0, 0}, {1, 0.34f}, {0, 4}, {0, -8});
    mark->SetColor(look::WARM);
    auto* item = cell->AddComponent<LevelSelectCell>();
    item->_button = Ref<Button>(button);
    item->_number = Ref<Label>(number);
    item->_mark = Ref<Label>(mark);
    item->_back = Ref<Image>(button->GetComponent<Image>());
    item->_screen = Ref<LevelSelectScreen>(screen);
    auto* grid = view->AddComponent<OptimizeScrollView>();
    grid->SetItemPrefab(cell->GetComponent<RectTransform>());
    grid->SetColumn(LEVEL_COLUMNS);
    screen->_grid = Ref<OptimizeScrollView>(grid);
    view->SetActive(true);

    Button* close = PanelButton(panel, "CloseButton", "Close", ui::ButtonStyle::Primary, Icon::Close, {0, 36}, {220, 76});
    auto* closer = Attach<ScreenOpenButton>(close);
    closer->_target = Ref<SceneObject>(root);
    closer->_show = false;
    root->AddComponent<CloseOnStateChange>();
    root->AddComponent<ModalLayer>()->AddCloseButton(close);
    root->SetActive(false);
    s.levelSelectPanel = root;
}

// Home.
void BuildHomePanel(SceneObject* canvas, GameScreens& s) {
    SceneObject* home = Container(canvas, "HomePanel");
    SceneObject* panel = CentredPanel(home, "Panel", {620, 470}, -40);
    panel->AddComponent<ui::PanelAppear>();
    Label* title = Title(panel, "Chimney <color=#FFC56B>Drop</color>", -56, look::TITLE);
    title->GetComponent<RectTransform>()->SetSizeDelta({600, 84});
    Line(panel, "Tagline", "Drop a gift down every chimney", look::BODY, -112, look::MUTED);
    Label* level = Line(panel, "Level", "", look::NUMBER, -164, Colors::White, true);
    auto* levelBar = panel->AddComponent<LevelProgressBar>();
    levelBar->_levelText = Ref<Label>(level);
    Label* best = Line(panel, "BestScore", "", look::BODY, -212, look::WARM, true);
    auto* bestText = best->GetSceneObject()->AddComponent<UserDataBestScoreText>();
    bestText->_default = "No best score yet";
    bestText->_format = "Best score {0}";
    Button* playButton = PanelButton(panel, "PlayButton", "Play", ui::ButtonStyle::Primary, Icon::Play, {-98, 130}, {320, 92});
    if (Label* caption = ui::CaptionOf(playButton)) caption->SetFontSize(34);
    ui::SetCaption(playButton, "Play");
    Attach<LevelBeginButton>(playButton);
    Button* tutorial = PanelButton(panel, "TutorialButton", "Tutorial", ui::ButtonStyle::Secondary, Icon::Hand,
                                   {-142, 36}, {256, 76});
    Attach<LevelTutorialButton>(tutorial);
    // Beside Play: the grid of levels ("Levels" is short in every language of the table).
    Button* levels = PanelButton(panel, "LevelsButton", "Levels", ui::ButtonStyle::Secondary, Icon::Next, {172, 130}, {196, 92});
    Attach<ScreenOpenButton>(levels)->_target = Ref<SceneObject>(s.levelSelectPanel);
    Button* settingsButton = PanelButton(panel, "SettingsButton", "Settings", ui::ButtonStyle::Secondary, Icon::Gear,
                                         {142, 36}, {256, 76});
    Attach<ScreenOpenButton>(settingsButton)->_target = Ref<SceneObject>(s.settingsPanel);
    home->SetActive(false);
    s.homePanel = home;
}

// Pause.
void BuildPausePanel(SceneObject* canvas, GameScreens& s) {
    SceneObject* pause = Container(canvas, "PausePanel");
    ui::MakeVeil(pause);
    SceneObject* panel = CentredPanel(pause, "Panel", {540, 430});
    panel->GetComponent<Image>()->SetColor(look::PANEL_SOLID);
    panel->AddComponent<ui::PanelAppear>();
    Title(panel, "Paused", -54, 56);
    // The quick switches, as icon buttons.
    struct Quick {
        const char* name;
        Icon on, off;
    };
    const Quick quick[] = {{"MusicButton", Icon::Music, Icon::MusicOff},
                           {"SoundButton", Icon::Sound, Icon::SoundOff},
                           {"VibrationButton", Icon::Vibrate, Icon::VibrateOff}};
    for (int i = 0; i < 3; ++i) {
        Button* b = ui::MakeButton(panel, quick[i].name, "", ui::ButtonStyle::Icon, MakeIcon(quick[i].on, 96));
        ui::Place(b->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {static_cast<float>(i - 1) * 104.0f, -146}, {80, 80});
        SwitchIconButton* control = nullptr;
        if (i == 0) control = Attach<AudioMusicButton>(b);
        if (i == 1) control = Attach<AudioSoundButton>(b);
        if (i == 2) control = Attach<VibrateButton>(b);
        control->_onSprite = MakeIcon(quick[i].on, 96);
        control->_offSprite = MakeIcon(quick[i].off, 96);
        control->_icon = Ref<Image>(ui::IconOf(b));
    }
    Button* resume = PanelButton(panel, "ResumeButton", "Resume", ui::ButtonStyle::Primary, Icon::Play, {0, 122}, {320, 88});
    Attach<LevelResumeButton>(resume);
    Button* homeButton = PanelButton(panel, "HomeButton", "Home", ui::ButtonStyle::Secondary, Icon::Home, {0, 32}, {320, 76});
    Attach<LevelHomeButton>(homeButton);
    auto* modal = pause->AddComponent<ModalLayer>();
    modal->AddCloseButton(resume);  // Escape and Enter resume
    modal->_defaultButton = Ref<Button>(resume);
    pause->SetActive(false);
    s.pausePanel = pause;
}

// A level's end, won or lost: a title and a line, the score and the best one, the way on
// (the next level or another try) and home.
struct ResultLook {
    const char* panel;
    const char* title;
    float titleSize;
    Color titleColor;
    const char* message;
    const char* onButton;
    const char* onCaption;
    Icon onIcon;
};

SceneObject* BuildResultPanel(SceneObject* canvas, const ResultLook& r) {
    SceneObject* root = Container(canvas, r.panel);
    SceneObject* panel = CentredPanel(root, "Panel", {560, 450}, -30);
    panel->AddComponent<ui::PanelAppear>();
    Title(panel, r.title, -54, r.titleSize)->SetColor(r.titleColor);
    Line(panel, "Message", r.message, look::BODY, -108, look::MUTED);
    Label* score = Line(panel, "Score", "", look::NUMBER, -160, Colors::White, true);
    auto* scoreText = score->GetSceneObject()->AddComponent<LevelProgressScoreText>();
    scoreText->_default = "Score 0";
    scoreText->_format = "Score {0}";
    Label* best = Line(panel, "BestScore", "", look::BODY, -206, look::WARM, true);
    auto* bestText = best->GetSceneObject()->AddComponent<UserDataBestScoreText>();
    bestText->_format = "Best {0}";
    Button* on = PanelButton(panel, r.onButton, r.onCaption, ui::ButtonStyle::Primary, r.onIcon, {0, 122}, {320, 88});
    on->GetSceneObject()->AddComponent<LevelNextButton>()->_delay = 0.3f;
    Button* homeButton = PanelButton(panel, "HomeButton", "Home", ui::ButtonStyle::Secondary, Icon::Home, {0, 32}, {320, 76});
    homeButton->GetSceneObject()->AddComponent<LevelHomeButton>()->_delay = 0.3f;
    root->SetActive(false);
    return root;
}

void BuildCompletePanel(SceneObject* canvas, GameScreens& s) {
    s.completePanel = BuildResultPanel(canvas, {"CompletePanel", "Level complete!", 52, look::ACCENT,
                                                "Every chimney got its gift", "ContinueButton", "Next level", Icon::Next});
}

// GameOver0: the revive offer.
void BuildGameOver0Panel(SceneObject* canvas, GameScreens& s) {
    SceneObject* over0 = Container(canvas, "GameOver0Panel");
    SceneObject* panel = CentredPanel(over0, "Panel", {560, 470}, -30);
    panel->AddComponent<ui::PanelAppear>();
    Title(panel, "A chimney was missed!", -50, 40);
    Line(panel, "Message", "Watch a short video to keep going", look::BODY, -96, look::MUTED);
    // The countdown: a ring that empties and the whole seconds left.
    Image* ringBack = ui::MakeImage(panel, "CountdownBack", paint::MakeRing(160, 14), look::TRACK);
    ui::Place(ringBack->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -186}, {124, 124});
    ringBack->SetRaycastTarget(false);
    Image* ring = ui::MakeImage(panel, "Countdown", paint::MakeRing(160, 14), look::WARM);
    ui::Place(ring->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -186}, {124, 124});
    ring->SetType(Image::Type::Filled);
    ring->SetFillMethod(Image::FillMethod::Radial360);
    ring->SetFillOrigin(2);
    ring->SetFillClockwise(false);
    ring->SetRaycastTarget(false);
    Label* seconds = ui::MakeText(ring->GetSceneObject(), "Seconds", "5", 48, TextAnchor::MiddleCenter, true);
    Button* watch = PanelButton(panel, "WatchVideoButton", "Continue", ui::ButtonStyle::Primary, Icon::Video, {0, 118}, {340, 88});
    auto* watchAds = Attach<LevelWatchAdsButton>(watch);
    watchAds->_percentImage = Ref<Image>(ring);
    watchAds->_countDownText = Ref<Label>(seconds);
    watchAds->_videoImage = Ref<Graphic>(ui::IconOf(watch));
    // The offer's caption glows between snow white and the windows' warm light while it waits.
    if (Label* caption = ui::CaptionOf(watch)) {
        auto* pulse = caption->GetSceneObject()->AddComponent<TweenColorText>();
        pulse->_fromColor = {1, 1, 1, 1};
        pulse->_toColor = look::WARM;
        pulse->_duration = 0.7f;
    }
    Button* decline = PanelButton(panel, "DeclineButton", "No thanks", ui::ButtonStyle::Secondary, Icon::Close, {0, 30}, {260, 72});
    Attach<LevelCancelToWatchAdsButton>(decline);
    over0->SetActive(false);
    s.gameOver0Panel = over0;
}

void BuildGameOver1Panel(SceneObject* canvas, GameScreens& s) {
    s.gameOver1Panel = BuildResultPanel(canvas, {"GameOver1Panel", "Game over", 56, {1.0f, 0.45f, 0.42f, 1},
                                                 "A house was left without a gift", "RetryButton", "Try again", Icon::Retry});
}
}  // namespace

GameScreens BuildGameScreens(const std::filesystem::path& assetsDir) {
    std::error_code ec;
    if (std::filesystem::is_directory(assetsDir / "fonts", ec)) UiSystem::Get().SetFontFolder((assetsDir / "fonts").string());
    InputSystem::Get();  // the mouse, touches and keys from SDL
    if (!EventSystem::Current()) SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    DesktopAdsOverlay::Install();

    GameScreens s;
    SceneObject* canvas = CreateCanvas("Screens", {1280, 720}, 0.5f, 10);

    // Always-there pieces the director shows by state, then the panels of the states.
    BuildLevelProgressBar(canvas, s);
    BuildScoreText(canvas, s);
    BuildTutorialMessages(canvas, s);
    BuildTutorialHand(canvas, s);
    BuildPlayPanel(canvas, s);
    BuildSettingsPanel(canvas, s);
    BuildLevelSelectPanel(canvas, s);
    BuildHomePanel(canvas, s);
    BuildPausePanel(canvas, s);
    BuildCompletePanel(canvas, s);
    BuildGameOver0Panel(canvas, s);
    BuildGameOver1Panel(canvas, s);

    // The settings panel draws over home (it is opened from there).
    s.settingsPanel->GetTransform()->SetAsLastSibling();
    s.levelSelectPanel->GetTransform()->SetAsLastSibling();
    canvas->AddComponent<ScreensKeyboard>()->screens = s;
    return s;
}

}  // namespace chimney::app
