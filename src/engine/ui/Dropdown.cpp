#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/ui/ModalLayer.h"

namespace hearth {

namespace {
constexpr int LIST_SORTING_ORDER = 30000;  // the open list is drawn above every other canvas
}

void Dropdown::OnEnabled() {
    Selectable::OnEnabled();
    if (RectTransform* t = _template.Get()) t->GetSceneObject()->SetActive(false);
    // Brings a stored index into range without notifying; the refresh after it is still needed,
    // because Set returns early when the index does not change.
    Set(_value, false);
    RefreshShownValue();
}

void Dropdown::OnDisabled() {
    Hide();
    Selectable::OnDisabled();
}

void Dropdown::SetTemplate(RectTransform* t) {
    _template = Ref<RectTransform>(t);
    if (t) t->GetSceneObject()->SetActive(false);
}

void Dropdown::SetOptions(std::vector<OptionData> options) {
    _options = std::move(options);
    // Index 4 with three new options becomes 2 and listeners are told. If the index survives, Set
    // does nothing, yet its text or image may differ, hence the separate refresh.
    Set(_value, true);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) _options.push_back(OptionData{t, nullptr});
    Set(_value, true);
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    _options.clear();
    Set(-1, true);
    RefreshShownValue();
}

void Dropdown::Set(int v, bool notify) {
    int count = static_cast<int>(_options.size());
    // No options means -1. Filling an empty dropdown therefore moves -1 to 0, which counts as a
    // change and notifies if asked to.
    v = count == 0 ? -1 : std::clamp(v, 0, count - 1);
    if (v == _value) return;
    _value = v;
    // Refreshed before the event, so listeners already find the new caption in place.
    RefreshShownValue();
    if (notify) OnValueChanged.Raise(_value);
}

void Dropdown::RefreshShownValue() {
    // An index of -1 yields no option: the caption is emptied and the image disabled.
    const OptionData* option = _value >= 0 && _value < static_cast<int>(_options.size()) ? &_options[_value] : nullptr;
    if (Label* caption = _captionText.Get()) caption->SetText(option ? option->text : std::string());
    if (Image* image = _captionImage.Get()) {
        image->SetSprite(option ? option->image : nullptr);
        image->SetEnabled(option && option->image);
    }
}

void Dropdown::OnPointerClick(PointerEventData& data) {
    if (data.button == PointerButton::Left) Show();
}
void Dropdown::OnSubmit(BaseEventData&) { Show(); }
void Dropdown::OnCancel(BaseEventData&) { Hide(); }

void Dropdown::Show() {
    if (!IsActiveAndEnabled() || !IsInteractable() || IsExpanded()) return;
    RectTransform* templ = _template.Get();
    if (!templ) {
        Log::Error("Dropdown " + GetSceneObject()->GetName() + " has no list template");
        return;
    }
    DropdownItem* templateItem = templ->GetSceneObject()->GetComponentInChildren<DropdownItem>(true);
    if (!templateItem || !templateItem->ItemToggle.Get()) {
        Log::Error("Dropdown " + GetSceneObject()->GetName() + ": its template has no item with a toggle");
        return;
    }
    Canvas* root = GetSceneObject()->GetComponentInParent<Canvas>();
    root = root ? root->RootCanvas() : nullptr;
    if (!root) return;

    // The blocker: a clear full-screen button under the list that closes it.
    SceneObject* blocker = CreateUiObject("Blocker", root->GetSceneObject());
    RectTransform* brt = blocker->GetComponent<RectTransform>();
    brt->SetAnchors(Vector2(0), Vector2(1));
    brt->SetSizeDelta(Vector2(0));
    auto* blockerCanvas = blocker->AddComponent<Canvas>();
    blockerCanvas->SetOverrideSorting(true);
    blockerCanvas->SetSortingOrder(LIST_SORTING_ORDER - 1);
    blocker->AddComponent<GraphicRaycaster>();
    blocker->AddComponent<Panel>()->SetColor(Colors::Clear);
    auto* close = blocker->AddComponent<Button>();
    close->SetTransition(Selectable::Transition::None);
    close->Nav().mode = Navigation::Mode::None;
    close->OnClick.AddCallable([this] { Hide(); }, this);
    _blocker = Ref<SceneObject>(blocker);

    // The list: a copy of the template, in the same place, sorting above everything.
    SceneObject* list = Instantiate(*templ->GetSceneObject(), templ->GetTransform()->GetParent(), false);
    list->SetName("Dropdown List");
    auto* listCanvas = list->GetComponent<Canvas>() ? list->GetComponent<Canvas>() : list->AddComponent<Canvas>();
    listCanvas->SetOverrideSorting(true);
    listCanvas->SetSortingOrder(LIST_SORTING_ORDER);
    if (!list->GetComponent<GraphicRaycaster>()) list->AddComponent<GraphicRaycaster>();
    _list = Ref<SceneObject>(list);
    // The open list is modal: its rows take the keys, a press beside it lands on the blocker,
    // Escape closes it (and only it).
    auto* modal = list->GetComponent<ModalLayer>() ? list->GetComponent<ModalLayer>() : list->AddComponent<ModalLayer>();
    modal->_alsoOwned.push_back(Ref<SceneObject>(blocker));
    modal->_onClose = [self = Ref<Dropdown>(this)] {
        if (Dropdown* d = self.Get()) d->Hide();
    };

    DropdownItem* firstItem = list->GetComponentInChildren<DropdownItem>(true);
    SceneObject* itemTemplate = firstItem->GetSceneObject();
    Transform* itemParent = itemTemplate->GetTransform()->GetParent();
    list->SetActive(true);
    float itemHeight = itemTemplate->GetComponent<RectTransform>()->GetRect().height;
    for (int i = 0; i < static_cast<int>(_options.size()); ++i) {
        SceneObject* row = i == 0 ? itemTemplate : Instantiate(*itemTemplate, itemParent, false);
        row->SetName("Item " + std::to_string(i) + ": " + _options[i].text);
        row->SetActive(true);
        auto* item = row->GetComponent<DropdownItem>();
        // Rows stack down from the top of their parent.
        if (auto* rt = row->GetComponent<RectTransform>()) {
            Vector2 p = itemTemplate->GetComponent<RectTransform>()->AnchoredPosition();
            rt->SetAnchoredPosition(Vector2(p.x, p.y - itemHeight * static_cast<float>(i)));
        }
        if (Label* text = item->Text.Get()) text->SetText(_options[i].text);
        if (Image* image = item->Picture.Get()) {
            image->SetSprite(_options[i].image);
            image->SetEnabled(_options[i].image != nullptr);
        }
        Toggle* toggle = item->ItemToggle.Get();
        toggle->SetIsOnWithoutNotify(i == _value);
        toggle->OnValueChanged.AddCallable([this, i](bool) { Pick(i); }, this);
    }
    if (_options.empty()) itemTemplate->SetActive(false);
    // The content holding the rows is as tall as they are, with the first row's inset above
    // and below (a scroll rect, if any, scrolls it).
    float inset = std::max(0.0f, -itemTemplate->GetComponent<RectTransform>()->AnchoredPosition().y);
    if (auto* content = itemParent->GetSceneObject()->GetComponent<RectTransform>())
        content->SetSizeWithCurrentAnchors(RectAxis::Vertical,
                                           itemHeight * static_cast<float>(std::max<size_t>(1, _options.size())) + 2 * inset);
    if (EventSystem* e = EventSystem::Current()) {
        SceneObject* selectedRow = nullptr;
        for (DropdownItem* item : list->GetComponentsInChildren<DropdownItem>())
            if (item->ItemToggle.Get() && item->ItemToggle->IsOn()) selectedRow = item->GetSceneObject();
        if (selectedRow) e->SetSelected(selectedRow);
    }
}

void Dropdown::Pick(int index) {
    // Ignores toggle events that arrive once the list has been closed.
    if (!IsExpanded()) return;
    Set(index, true);
    // A listener called by Set may have destroyed this dropdown, so it is checked before members
    // are touched again.
    if (IsAlive(this)) Hide();
}

void Dropdown::Hide() {
    // Hidden at once (no more hits or drawing), destroyed at the end of the frame: the
    // row whose click closes the list is still on the stack.
    for (Ref<SceneObject>* r : {&_list, &_blocker})
        if (SceneObject* o = r->Get()) {
            o->SetActive(false);
            Destroy(o);
        }
    // The objects last until the end of the frame, so the refs are dropped by hand here.
    _list = Ref<SceneObject>();
    _blocker = Ref<SceneObject>();
    // Returns the selection to the dropdown, also when nothing was open; skipped when it is
    // inactive or disabled.
    if (IsActiveAndEnabled()) Select();
}

}  // namespace hearth
