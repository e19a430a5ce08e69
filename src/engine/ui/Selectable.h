#pragma once
// Controls the pointer and the keyboard act on: the selectable base (interactable, state
// transitions, navigation), buttons, toggles and toggle groups.
#include <memory>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace hearth {

// One tint per SelectionState. Each is multiplied by colorMultiplier and capped at 1 before use,
// so pressed with a multiplier of 1.2 shows 0.936. A fadeDuration of zero or less applies the tint
// at once.
struct ColorBlock {
    Color normal{1, 1, 1, 1};
    Color highlighted{0.96f, 0.96f, 0.96f, 1};
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color selected{0.96f, 0.96f, 0.96f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;
};

// There is no normal entry because that sprite is read from the image itself. An empty entry shows
// the normal sprite.
struct SpriteState {
    std::shared_ptr<UiSprite> highlighted, pressed, selected, disabled;
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

struct Navigation {
    // None also keeps a control from being found by the searches and from being selected by a
    // pointer press.
    enum class Mode { None, Automatic, Explicit };
    Mode mode = Mode::Automatic;
    Ref<Component> up, down, left, right;  // explicit neighbours (selectables)
    void DeclareFields(FieldList& f) { f("mode", mode)("up", up)("down", down)("left", left)("right", right); }
};

class Selectable : public Behaviour,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
public:
    enum class Transition { None, ColorTint, SpriteSwap };

    bool Interactable() const { return _interactable; }
    void SetInteractable(bool v);
    // Interactable itself and within its canvas groups.
    bool IsInteractable() const;
    Transition GetTransition() const { return _transition; }
    void SetTransition(Transition t) { _transition = t; Evaluate(true); }
    ColorBlock& Colors() { return _colors; }
    void SetColors(const ColorBlock& c) { _colors = c; Evaluate(true); }
    SpriteState& Sprites() { return _sprites; }
    Graphic* TargetGraphic() const { return _targetGraphic.Get(); }
    void SetTargetGraphic(Graphic* g);
    Navigation& Nav() { return _navigation; }
    // Whether the interface draws its focus ring around this control while it is selected.
    bool ShowsFocusRing() const { return _showFocusRing; }
    void SetShowsFocusRing(bool v) { _showFocusRing = v; }

    SelectionState CurrentState() const;
    // The three raw flags do not depend on interactability: the pointer can be inside while
    // CurrentState is Disabled.
    bool IsPointerInside() const { return _pointerInside; }
    bool IsPointerDown() const { return _pointerDown; }
    bool HasSelection() const { return _hasSelection; }
    // Makes this the event system's selection.
    void Select();

    // Neighbours for keyboard navigation.
    Selectable* FindSelectable(Vector2 direction) const;
    Selectable* FindSelectableOnLeft() const;
    Selectable* FindSelectableOnRight() const;
    Selectable* FindSelectableOnUp() const;
    Selectable* FindSelectableOnDown() const;
    // The live, interactable selectables in reading order (top to bottom, then left to right).
    static Selectable* FirstInReadingOrder();
    static Selectable* NextInReadingOrder(const Selectable* from, bool backwards);
    // This is the live list, not a copy. Enabling or disabling a control changes it, so do not do
    // that while iterating.
    static const std::vector<Selectable*>& All();

    void OnPointerEnter(PointerEventData&) override;
    void OnPointerExit(PointerEventData&) override;
    void OnPointerDown(PointerEventData&) override;
    void OnPointerUp(PointerEventData&) override;
    void OnSelect(BaseEventData&) override;
    void OnDeselect(BaseEventData&) override;
    void OnMove(AxisEventData&) override;

    void DeclareFields(FieldList& f) override {
        f("_interactable", _interactable)("_transition", _transition)("_colors", _colors)("_sprites", _sprites)(
            "_targetGraphic", _targetGraphic)("_navigation", _navigation)("_showFocusRing", _showFocusRing);
    }

protected:
    Selectable() = default;
    // Overrides must call this version, or the control never enters the registry that navigation
    // searches.
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;
    void OnCreated() override;
    // Re-evaluates the state and shows it (instantly or fading).
    void Evaluate(bool instant);
    // Called after the new look has been applied, and only when the state differs from the one
    // shown before.
    virtual void OnStateChanged(SelectionState, bool /*instant*/) {}

private:
    void ShowState(SelectionState state, bool instant);
    Vector3 WorldCenter() const;

    bool _interactable = true;
    Transition _transition = Transition::ColorTint;
    ColorBlock _colors;
    SpriteState _sprites;
    Ref<Graphic> _targetGraphic;
    Navigation _navigation;
    bool _showFocusRing = true;

    bool _pointerInside = false, _pointerDown = false, _hasSelection = false;
    // The group state last seen, compared with the current one in each OnUpdate.
    bool _groupsInteractable = true;
    SelectionState _shown = SelectionState::Normal;
    std::shared_ptr<UiSprite> _normalSprite;
    // A separate flag is needed because a null sprite can be the real normal sprite.
    bool _normalSpriteKnown = false;
    Color _fadeFrom{1, 1, 1, 1}, _fadeTo{1, 1, 1, 1};
    // A _fadeLength above zero means that a fade is running.
    float _fadeTime = 0, _fadeLength = 0;
};

// Pointer clicks and keyboard submits both lead to OnClick, which is raised only while the button
// is enabled and interactable.
class Button final : public Selectable, public IPointerClickHandler, public ISubmitHandler {
    HEARTH_COMPONENT(Button)

public:
    Event<> OnClick;
    void OnPointerClick(PointerEventData& data) override;
    void OnSubmit(BaseEventData&) override;

private:
    void Press();
};

class ToggleGroup;

class Toggle final : public Selectable, public IPointerClickHandler, public ISubmitHandler {
    HEARTH_COMPONENT(Toggle)

public:
    bool IsOn() const { return _isOn; }
    // Changes the value and raises OnValueChanged (when it changed).
    void SetIsOn(bool on);
    // Changes the value without raising the event.
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* Group() const { return _group.Get(); }
    void SetGroup(ToggleGroup* group);
    // The check mark: shown while on.
    Graphic* CheckGraphic() const { return _graphic.Get(); }
    void SetCheckGraphic(Graphic* g);
    Event<bool> OnValueChanged;

    void OnPointerClick(PointerEventData& data) override;
    void OnSubmit(BaseEventData&) override;

    void DeclareFields(FieldList& f) override {
        // The base fields have to be listed too; without this call the inherited settings would be
        // missing from the list.
        Selectable::DeclareFields(f);
        f("_isOn", _isOn)("_group", _group)("_graphic", _graphic);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    // The group switches toggles off by writing _isOn and refreshing the check mark itself.
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void ShowCheck();
    // A new toggle starts on.
    bool _isOn = true;
    Ref<ToggleGroup> _group;
    Ref<Graphic> _graphic;
};

// At most one of its toggles is on (exactly one unless switching off is allowed).
class ToggleGroup final : public Component {
    HEARTH_COMPONENT(ToggleGroup)

public:
    // Consulted when a toggle is asked to go off. Setting it to false does not turn a toggle on;
    // EnsureValidState does that.
    bool AllowSwitchOff = false;
    void NotifyToggleOn(Toggle& toggle, bool notify = true);
    void SetAllTogglesOff(bool notify = true);
    bool AnyTogglesOn() const;
    Toggle* ActiveToggle() const;
    // Turns one toggle on when none is and switching off is not allowed.
    void EnsureValidState();
    const std::vector<Toggle*>& Toggles() const { return _toggles; }

    void DeclareFields(FieldList& f) override { f("AllowSwitchOff", AllowSwitchOff); }

private:
    friend class Toggle;
    void Register(Toggle& t);
    void Unregister(Toggle& t);
    // Not owned. Toggles add themselves when enabled and leave when disabled, and their order
    // decides which one ActiveToggle returns.
    std::vector<Toggle*> _toggles;
};

}  // namespace hearth
