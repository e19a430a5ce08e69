#pragma once
// A control that shows its chosen option (caption text and image) and, when pressed, a list
// of every option as a popup above everything else; picking one or pressing outside closes it.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"

namespace hearth {

// One row of a dropdown's template: the toggle it is, and where its text and image go.
class DropdownItem final : public Component {
    HEARTH_COMPONENT(DropdownItem)

public:
    Ref<Toggle> ItemToggle;
    Ref<Label> Text;
    Ref<Image> Picture;
    void DeclareFields(FieldList& f) override { f("ItemToggle", ItemToggle)("Text", Text)("Picture", Picture); }
};

class Dropdown final : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
    HEARTH_COMPONENT(Dropdown)

public:
    struct OptionData {
        std::string text;
        std::shared_ptr<UiSprite> image;
    };

    std::vector<OptionData>& Options() { return _options; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();
    // The chosen option; -1 without options. Raises OnValueChanged when it changed.
    int Value() const { return _value; }
    void SetValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    // The list template: an inactive object below the dropdown holding one DropdownItem.
    void SetTemplate(RectTransform* t);
    void SetCaptionText(Label* l) { _captionText = Ref<Label>(l); RefreshShownValue(); }
    void SetCaptionImage(Image* i) { _captionImage = Ref<Image>(i); RefreshShownValue(); }
    void RefreshShownValue();
    Event<int> OnValueChanged;

    void Show();
    void Hide();
    bool IsExpanded() const { return _list.Get() != nullptr; }
    // The shown list (null while closed).
    SceneObject* List() const { return _list.Get(); }

    void OnPointerClick(PointerEventData& data) override;
    void OnSubmit(BaseEventData&) override;
    void OnCancel(BaseEventData&) override;

    void DeclareFields(FieldList& f) override {
        Selectable::DeclareFields(f);
        f("_options", _options)("_value", _value)("_template", _template)("_captionText", _captionText)(
            "_captionImage", _captionImage);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void Set(int v, bool notify);
    void Pick(int index);

    std::vector<OptionData> _options;
    int _value = 0;
    Ref<RectTransform> _template;
    Ref<Label> _captionText;
    Ref<Image> _captionImage;
    Ref<SceneObject> _list, _blocker;
    std::vector<uint64_t> _itemKeys;
};

}  // namespace hearth
