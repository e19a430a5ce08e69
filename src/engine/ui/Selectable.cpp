#include "engine/ui/Selectable.h"

#include "engine/ui/ModalLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/ui/Canvas.h"

namespace hearth {

namespace {
// A state's tint times the multiplier. Colour channels above 1 are kept: a tint brightens the
// graphic's own colour (hover 1.15 on a red button is a lighter red), and clamping it to
// white made hover and selection look the same as normal. Alpha stays within 0..1.
Color Scaled(const Color& c, float k) {
    return Color(std::max(0.0f, c.r * k), std::max(0.0f, c.g * k), std::max(0.0f, c.b * k), std::clamp(c.a * k, 0.0f, 1.0f));
}

// Kept by the interface subsystem, so every world starts with an empty one.
std::vector<Selectable*>& Registry() { return UiSystem::Get().Selectables(); }
}  // namespace

const std::vector<Selectable*>& Selectable::All() { return Registry(); }

void Selectable::OnCreated() {
    // Only an unset target is filled in, so a graphic that was assigned earlier is kept.
    if (!_targetGraphic.Get())
        if (auto* g = GetComponent<Graphic>()) _targetGraphic = Ref<Graphic>(g);
}

void Selectable::OnEnabled() {
    auto& all = Registry();
    // The search keeps a control from being listed twice, which would make the navigation searches
    // visit it twice.
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
    // Remembers the present group state so that OnUpdate reacts only to later changes.
    _groupsInteractable = GroupStateOf(*GetSceneObject()).interactable;
    Evaluate(true);
}

void Selectable::OnDisabled() {
    auto& all = Registry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // The flags are cleared before the selection is given up, so the control no longer counts as
    // selected or pressed while that happens.
    _pointerInside = _pointerDown = _hasSelection = false;
    if (EventSystem* e = EventSystem::Current(); e && e->CurrentSelected() == GetSceneObject()) e->SetSelected(nullptr);
    // Calls ShowState directly because Evaluate does nothing for a control that is not active and
    // enabled.
    ShowState(SelectionState::Normal, true);
}

void Selectable::SetInteractable(bool v) {
    if (v == _interactable) return;
    // Set before the selection is dropped, so any evaluation that this causes already sees the
    // control as disabled.
    _interactable = v;
    if (!v)
        if (EventSystem* e = EventSystem::Current(); e && e->CurrentSelected() == GetSceneObject()) e->SetSelected(nullptr);
    Evaluate(false);
}

void Selectable::SetTargetGraphic(Graphic* g) {
    _targetGraphic = Ref<Graphic>(g);
    // The remembered normal sprite belongs to the previous graphic; it must be taken afresh from
    // the new one.
    _normalSpriteKnown = false;
    Evaluate(true);
}

bool Selectable::IsInteractable() const { return _interactable && GroupStateOf(*GetSceneObject()).interactable; }

// The order of the tests is the priority. A selected control that is pressed shows Pressed, falls
// back to Selected when the held pointer leaves it, and shows Pressed again when the pointer
// returns.
SelectionState Selectable::CurrentState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (_pointerDown && _pointerInside) return SelectionState::Pressed;
    if (_hasSelection) return SelectionState::Selected;
    if (_pointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Evaluate(bool instant) {
    if (!IsActiveAndEnabled()) return;
    ShowState(CurrentState(), instant);
}

// Applies the look even when the state is the same as before, because the colours, the transition
// or the target may have changed. Only the OnStateChanged hook depends on a real change of state.
void Selectable::ShowState(SelectionState state, bool instant) {
    bool changed = state != _shown;
    _shown = state;
    Graphic* target = _targetGraphic.Get();
    if (target && _transition == Transition::ColorTint) {
        Color c;
        switch (state) {
        case SelectionState::Normal: c = _colors.normal; break;
        case SelectionState::Highlighted: c = _colors.highlighted; break;
        case SelectionState::Pressed: c = _colors.pressed; break;
        case SelectionState::Selected: c = _colors.selected; break;
        case SelectionState::Disabled: c = _colors.disabled; break;
        }
        c = Scaled(c, _colors.colorMultiplier);
        if (instant || _colors.fadeDuration <= 0) {
            target->SetTint(c);
            // A zero length ends any running fade; otherwise OnUpdate would overwrite this tint on
            // the next frame.
            _fadeLength = 0;
        } else if (!(c == _fadeTo) || _fadeLength <= 0) {
            // Starting from the tint now on screen avoids a jump when a fade is interrupted. A
            // repeated request for the colour already being faded to does not get here, so the
            // running fade keeps its progress.
            _fadeFrom = target->Tint();
            _fadeTo = c;
            _fadeTime = 0;
            _fadeLength = _colors.fadeDuration;
        }
    } else if (target && _transition == Transition::SpriteSwap) {
        if (auto* image = dynamic_cast<Image*>(target)) {
            // The normal sprite has to be read before the first swap, since afterwards the image
            // holds a state sprite instead.
            if (!_normalSpriteKnown) {
                _normalSprite = image->GetSprite();
                _normalSpriteKnown = true;
            }
            // States without a sprite of their own fall back to the normal one.
            std::shared_ptr<UiSprite> sprite = _normalSprite;
            switch (state) {
            case SelectionState::Highlighted: if (_sprites.highlighted) sprite = _sprites.highlighted; break;
            case SelectionState::Pressed: if (_sprites.pressed) sprite = _sprites.pressed; break;
            case SelectionState::Selected: if (_sprites.selected) sprite = _sprites.selected; break;
            case SelectionState::Disabled: if (_sprites.disabled) sprite = _sprites.disabled; break;
            case SelectionState::Normal: break;
            }
            image->SetSprite(sprite);
        }
    }
    if (changed) OnStateChanged(state, instant);
}

void Selectable::OnUpdate() {
    // Canvas groups can change without telling anyone: look once a frame.
    bool groups = GroupStateOf(*GetSceneObject()).interactable;
    if (groups != _groupsInteractable) {
        _groupsInteractable = groups;
        Evaluate(false);
    }
    if (_fadeLength > 0) {
        Graphic* target = _targetGraphic.Get();
        // Unscaled time is used, so fades do not follow the game's time scale.
        _fadeTime += Time::UnscaledDeltaTime();
        // With a length of 0.1 and 0.025 seconds elapsed, t is 0.25. Clamping makes the last step
        // land exactly on the target colour.
        float t = Clamp01(_fadeTime / _fadeLength);
        if (target) target->SetTint(Color::Lerp(_fadeFrom, _fadeTo, t));
        if (t >= 1) _fadeLength = 0;
    }
}

void Selectable::Select() {
    // A request made while the event system is already changing its selection is dropped rather
    // than nested.
    if (EventSystem* e = EventSystem::Current(); e && !e->AlreadySelecting()) e->SetSelected(GetSceneObject());
}

void Selectable::OnPointerEnter(PointerEventData&) {
    _pointerInside = true;
    Evaluate(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    _pointerInside = false;
    Evaluate(false);
}

void Selectable::OnPointerDown(PointerEventData& data) {
    if (data.button != PointerButton::Left) return;
    if (IsInteractable() && _navigation.mode != Navigation::Mode::None) Select();
    // Selecting can run handlers that destroy this control, so its members are touched only if it
    // is still alive.
    if (!IsAlive(this)) return;
    _pointerDown = true;
    Evaluate(false);
}

void Selectable::OnPointerUp(PointerEventData& data) {
    if (data.button != PointerButton::Left) return;
    // Cleared without asking whether the control is interactable, so a control disabled while held
    // does not stay pressed.
    _pointerDown = false;
    Evaluate(false);
}

void Selectable::OnSelect(BaseEventData&) {
    _hasSelection = true;
    Evaluate(false);
}

void Selectable::OnDeselect(BaseEventData&) {
    _hasSelection = false;
    Evaluate(false);
}

Vector3 Selectable::WorldCenter() const {
    if (auto* rt = GetComponent<RectTransform>()) {
        auto c = rt->GetWorldCorners();
        // Corners 0 and 2 are diagonally opposite, so their average is the centre.
        return (c[0] + c[2]) * 0.5f;
    }
    return GetTransform()->Position();
}

Selectable* Selectable::FindSelectable(Vector2 direction) const {
    Vector3 dir(glm::normalize(direction), 0);
    Vector3 from = WorldCenter();
    if (auto* rt = GetComponent<RectTransform>()) {
        // Start from the edge in that direction, so neighbours beside a wide control win.
        auto c = rt->GetWorldCorners();
        Vector3 half = (c[2] - c[0]) * 0.5f;
        from += Vector3(dir.x * std::abs(half.x), dir.y * std::abs(half.y), 0);
    }
    Selectable* best = nullptr;
    float bestScore = 0;
    ModalLayer* modal = ModalLayer::Topmost();
    for (Selectable* s : Registry()) {
        if (s == this || !s->IsInteractable() || s->_navigation.mode == Navigation::Mode::None) continue;
        if (modal && !modal->Owns(s->GetSceneObject())) continue;
        Vector3 v = s->WorldCenter() - from;
        float dot = glm::dot(dir, v);
        if (dot <= 0) continue;
        float score = dot / glm::dot(v, v);
        if (score > bestScore) {
            bestScore = score;
            best = s;
        }
    }
    return best;
}

namespace {
// Gives null for an empty reference and for a component that is not a selectable.
Selectable* Explicit(const Ref<Component>& r) { return dynamic_cast<Selectable*>(r.Get()); }
}  // namespace

Selectable* Selectable::FindSelectableOnLeft() const {
    // An explicit neighbour is returned as it is, even when null; there is no fallback to the
    // search.
    if (_navigation.mode == Navigation::Mode::Explicit) return Explicit(_navigation.left);
    return _navigation.mode == Navigation::Mode::Automatic ? FindSelectable({-1, 0}) : nullptr;
}
Selectable* Selectable::FindSelectableOnRight() const {
    if (_navigation.mode == Navigation::Mode::Explicit) return Explicit(_navigation.right);
    return _navigation.mode == Navigation::Mode::Automatic ? FindSelectable({1, 0}) : nullptr;
}
Selectable* Selectable::FindSelectableOnUp() const {
    if (_navigation.mode == Navigation::Mode::Explicit) return Explicit(_navigation.up);
    return _navigation.mode == Navigation::Mode::Automatic ? FindSelectable({0, 1}) : nullptr;
}
Selectable* Selectable::FindSelectableOnDown() const {
    if (_navigation.mode == Navigation::Mode::Explicit) return Explicit(_navigation.down);
    return _navigation.mode == Navigation::Mode::Automatic ? FindSelectable({0, -1}) : nullptr;
}

void Selectable::OnMove(AxisEventData& data) {
    Selectable* next = nullptr;
    switch (data.moveDir) {
    case MoveDirection::Left: next = FindSelectableOnLeft(); break;
    case MoveDirection::Right: next = FindSelectableOnRight(); break;
    case MoveDirection::Up: next = FindSelectableOnUp(); break;
    case MoveDirection::Down: next = FindSelectableOnDown(); break;
    case MoveDirection::None: break;
    }
    if (next && next->IsActiveAndEnabled() && next->IsInteractable() && ModalLayer::AllowsInput(next->GetSceneObject()))
        next->Select();
}

namespace {
bool ReadingBefore(Selectable* a, Selectable* b, const auto& center) {
    Vector3 ca = center(a), cb = center(b);
    // A larger y is higher up and comes first. Centres within 1 unit of each other count as one
    // row, so y values of 100 and 100.5 are ordered by x.
    if (std::abs(ca.y - cb.y) > 1.0f) return ca.y > cb.y;
    return ca.x < cb.x;
}
}  // namespace

// Without a starting control nothing can follow it, so the result is the wrap candidate, the first
// of all.
Selectable* Selectable::FirstInReadingOrder() { return NextInReadingOrder(nullptr, false); }

Selectable* Selectable::NextInReadingOrder(const Selectable* from, bool backwards) {
    auto center = [](Selectable* s) { return s->WorldCenter(); };
    Selectable* best = nullptr;
    Selectable* wrap = nullptr;  // the first (or last) of all, when nothing follows
    // Under an open modal layer only its controls take part; a selection outside it counts
    // as none, so the walk starts at the layer's first control.
    ModalLayer* modal = ModalLayer::Topmost();
    if (modal && from && !modal->Owns(from->GetSceneObject())) from = nullptr;
    for (Selectable* s : Registry()) {
        if (s == from || !s->IsInteractable() || s->_navigation.mode == Navigation::Mode::None) continue;
        if (modal && !modal->Owns(s->GetSceneObject())) continue;
        if (!wrap || (backwards ? ReadingBefore(wrap, s, center) : ReadingBefore(s, wrap, center))) wrap = s;
        if (!from) continue;
        Selectable* f = const_cast<Selectable*>(from);
        bool after = backwards ? ReadingBefore(s, f, center) : ReadingBefore(f, s, center);
        if (!after) continue;
        if (!best || (backwards ? ReadingBefore(best, s, center) : ReadingBefore(s, best, center))) best = s;
    }
    return best ? best : wrap;
}

// ---- Button

void Button::Press() {
    // Both ways in, click and submit, rely on this test.
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    OnClick.Raise();
}

void Button::OnPointerClick(PointerEventData& data) {
    if (data.button != PointerButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) {
    Press();
    // A click handler may have destroyed or disabled the button.
    if (!IsAlive(this) || !IsActiveAndEnabled()) return;
    // Shows the press briefly, as a click would.
    if (GetTransition() == Transition::ColorTint)
        if (Graphic* g = TargetGraphic()) g->SetTint(Scaled(Colors().pressed, Colors().colorMultiplier));
    // If no fade is running, this starts one from the pressed tint just set back to the colour of
    // the current state.
    Evaluate(false);
}

// ---- Toggle

void Toggle::OnEnabled() {
    Selectable::OnEnabled();
    if (ToggleGroup* g = _group.Get()) g->Register(*this);
    // Among several toggles that start on, the one enabled last stays on: enabling B silently
    // switches A off.
    if (_isOn)
        if (ToggleGroup* g = _group.Get()) g->NotifyToggleOn(*this, false);
    ShowCheck();
}

void Toggle::OnDisabled() {
    if (ToggleGroup* g = _group.Get()) g->Unregister(*this);
    Selectable::OnDisabled();
}

void Toggle::SetGroup(ToggleGroup* group) {
    // Only active toggles are registered. An inactive one just stores the group here and joins it
    // in OnEnabled.
    if (ToggleGroup* old = _group.Get(); old && IsActiveAndEnabled()) old->Unregister(*this);
    _group = Ref<ToggleGroup>(group);
    if (group && IsActiveAndEnabled()) {
        group->Register(*this);
        if (_isOn) group->NotifyToggleOn(*this);
    }
}

void Toggle::SetCheckGraphic(Graphic* g) {
    _graphic = Ref<Graphic>(g);
    ShowCheck();
}

void Toggle::ShowCheck() {
    // The mark is hidden by its tint; the graphic component itself stays enabled.
    if (Graphic* g = _graphic.Get()) g->SetTint(_isOn ? hearth::Colors::White : hearth::Colors::Clear);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
    if (on == _isOn) return;
    ToggleGroup* group = _group.Get();
    // In a group that may not be empty, the toggle that is on stays on.
    if (!on && group && IsActiveAndEnabled() && !group->AllowSwitchOff && group->ActiveToggle() == this) {
        bool another = false;
        for (Toggle* t : group->Toggles())
            if (t != this && t->_isOn) another = true;
        // Refuses to switch off the only toggle that is on, without raising an event.
        if (!another) return;
    }
    // The value is stored before anything is notified, so handlers of the other toggles already
    // see this one on. Their events come first and this toggle's own event comes last.
    _isOn = on;
    if (on && group && IsActiveAndEnabled()) group->NotifyToggleOn(*this, notify);
    ShowCheck();
    if (notify) OnValueChanged.Raise(_isOn);
}

void Toggle::OnPointerClick(PointerEventData& data) {
    if (data.button != PointerButton::Left || !IsActiveAndEnabled() || !IsInteractable()) return;
    // In a group that does not allow switching off, clicking the one active toggle changes
    // nothing, because Set refuses it.
    SetIsOn(!_isOn);
}

void Toggle::OnSubmit(BaseEventData&) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!_isOn);
}

// ---- ToggleGroup

void ToggleGroup::Register(Toggle& t) {
    if (std::find(_toggles.begin(), _toggles.end(), &t) == _toggles.end()) _toggles.push_back(&t);
}

void ToggleGroup::Unregister(Toggle& t) { _toggles.erase(std::remove(_toggles.begin(), _toggles.end(), &t), _toggles.end()); }

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
    // Copy: a value-changed handler may change the group.
    Toggle* snapshot[64];
    int n = 0;
    for (Toggle* t : _toggles)
        if (n < 64) snapshot[n++] = t;
    for (int i = 0; i < n; ++i) {
        Toggle* t = snapshot[i];
        // Checked again for each toggle, since an earlier handler may have destroyed it or
        // switched it off.
        if (t == &toggle || !IsAlive(t) || !t->_isOn) continue;
        // Writes the field directly, so the rule in Set that keeps the last toggle on does not
        // apply here.
        t->_isOn = false;
        t->ShowCheck();
        if (notify) t->OnValueChanged.Raise(false);
    }
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    bool allow = AllowSwitchOff;
    // Lifted during the loop, as Set would otherwise refuse to switch off the last toggle.
    // Handlers that run meanwhile see it as true.
    AllowSwitchOff = true;
    Toggle* snapshot[64];
    int n = 0;
    for (Toggle* t : _toggles)
        if (n < 64) snapshot[n++] = t;
    for (int i = 0; i < n; ++i)
        if (IsAlive(snapshot[i])) snapshot[i]->Set(false, notify);
    AllowSwitchOff = allow;
}

bool ToggleGroup::AnyTogglesOn() const { return ActiveToggle() != nullptr; }

// If several are on, the one registered first is returned.
Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : _toggles)
        if (t->_isOn) return t;
    return nullptr;
}

void ToggleGroup::EnsureValidState() {
    // Picks the toggle registered first and raises its event. Only enabled toggles are registered,
    // so a group without one stays as it is.
    if (!AllowSwitchOff && !AnyTogglesOn() && !_toggles.empty()) _toggles.front()->SetIsOn(true);
}

}  // namespace hearth
