#include "engine/ui/ModalLayer.h"

#include <algorithm>

#include "engine/Transform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"

namespace hearth {

namespace {
bool IsInside(const SceneObject* object, const SceneObject* root) {
    if (!object || !root) return false;
    return object == root || object->GetTransform()->IsChildOf(root->GetTransform());
}
}  // namespace

void ModalLayer::AddCloseButton(Button* button) { _closeButtons.emplace_back(button); }

bool ModalLayer::Owns(const SceneObject* object) const {
    if (IsInside(object, GetSceneObject())) return true;
    for (const Ref<SceneObject>& other : _alsoOwned)
        if (IsInside(object, other.Get())) return true;
    return false;
}

bool ModalLayer::IsClosable() const {
    for (const Ref<Button>& b : _closeButtons)
        if (Button* button = b.Get(); button && button->IsActiveAndEnabled() && button->IsInteractable()) return true;
    return static_cast<bool>(_onClose);
}

namespace {
bool PressIfLive(Button* button) {
    if (!button || !button->IsActiveAndEnabled() || !button->IsInteractable()) return false;
    BaseEventData data;
    data.eventSystem = EventSystem::Current();
    button->OnSubmit(data);
    return true;
}
}  // namespace

bool ModalLayer::PressDefault() { return PressIfLive(_defaultButton.Get()); }

bool ModalLayer::Close() {
    for (const Ref<Button>& b : _closeButtons)
        if (PressIfLive(b.Get())) return true;
    if (!_onClose) return false;
    // A copy: closing may destroy this layer and its callback with it.
    std::function<void()> close = _onClose;
    close();
    return true;
}

void ModalLayer::OnEnabled() { UiSystem::Get().AddModal(*this); }
void ModalLayer::OnDisabled() { UiSystem::Get().RemoveModal(*this); }

ModalLayer* ModalLayer::Topmost() {
    UiSystem* ui = UiSystem::Find();
    return ui ? ui->TopmostModal() : nullptr;
}

bool ModalLayer::AllowsInput(const SceneObject* object) {
    ModalLayer* top = Topmost();
    return !top || top->Owns(object);
}

}  // namespace hearth
