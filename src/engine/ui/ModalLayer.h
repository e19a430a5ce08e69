#pragma once
// A modal layer: a panel that owns the pointer and the keyboard while it is open. Of the open
// layers, the one drawn on top is the topmost; while there is one, only the controls inside it
// (or inside the objects it also owns) take clicks, Tab, the arrows and Enter, a press
// anywhere else lands on the layer itself (nothing under it is reached, the scene neither),
// and Escape closes it the way its close button would. Closing it gives the selection back
// to the control that had it before the layer opened.
#include <functional>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/ui/Selectable.h"

namespace hearth {

class ModalLayer final : public Behaviour {
    HEARTH_COMPONENT(ModalLayer)

public:
    // Escape presses the first of these that is live and interactable (a panel's Close or
    // No button, in order of preference); with none, `_onClose` runs; with neither the layer
    // is not closable from the keyboard (a wait, or a form that needs an answer).
    std::vector<Ref<Button>> _closeButtons;
    std::function<void()> _onClose;
    // Enter presses this one when none of the layer's controls is selected (optional).
    Ref<Button> _defaultButton;
    // Objects outside this one's hierarchy that belong to the layer (a blocker behind a list).
    std::vector<Ref<SceneObject>> _alsoOwned;

    void DeclareFields(FieldList& f) override { f("_closeButtons", _closeButtons)("_defaultButton", _defaultButton)("_alsoOwned", _alsoOwned); }

    void AddCloseButton(Button* button);
    // Whether the object is this layer's or inside it.
    bool Owns(const SceneObject* object) const;
    // Whether Escape can close it.
    bool IsClosable() const;
    // Closes it as Escape does; false when it is not closable.
    bool Close();
    // Presses the default button as Enter does; false when there is none to press.
    bool PressDefault();

    // The open layer drawn on top, or null.
    static ModalLayer* Topmost();
    // Whether the object may take input now: no layer is open, or the topmost owns it.
    static bool AllowsInput(const SceneObject* object);

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

}  // namespace hearth
