#pragma once
// A single-line text entry (names, codes): takes typed text while selected, with a caret,
// a character limit, content filters and a placeholder shown while it is empty.
#include <string>

#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"

namespace hearth {

class InputField final : public Selectable,
                         public IPointerClickHandler,
                         public IUpdateSelectedHandler,
                         public ISubmitHandler {
    HEARTH_COMPONENT(InputField)

public:
    enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Name };

    const std::string& Text() const { return _text; }
    // Filtered and limited like typed text; raises OnValueChanged when it changed.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);
    int CharacterLimit = 0;  // characters (not bytes); 0: none
    ContentType Content = ContentType::Standard;
    bool ReadOnly = false;
    void SetTextComponent(Label* l) { _textComponent = Ref<Label>(l); UpdateLabel(); }
    void SetPlaceholder(Graphic* g) { _placeholder = Ref<Graphic>(g); UpdateLabel(); }
    // The caret as a byte offset into the text (always on a character boundary).
    size_t CaretPosition() const { return _caret; }
    void SetCaretPosition(size_t p);
    bool IsFocused() const { return _focused; }
    void ActivateInputField();
    void DeactivateInputField();

    // Typing, as the selected field receives it (tests call these directly).
    void InsertText(std::string_view utf8);
    void Backspace();
    void DeleteForward();
    void MoveCaret(int characters);

    Event<const std::string&> OnValueChanged;
    Event<const std::string&> OnEndEdit;

    void OnPointerClick(PointerEventData& data) override;
    void OnUpdateSelected(BaseEventData& data) override;
    void OnSubmit(BaseEventData&) override;
    void OnSelect(BaseEventData& data) override;
    void OnDeselect(BaseEventData& data) override;

    void DeclareFields(FieldList& f) override {
        Selectable::DeclareFields(f);
        f("_text", _text)("CharacterLimit", CharacterLimit)("Content", Content)("ReadOnly", ReadOnly)(
            "_textComponent", _textComponent)("_placeholder", _placeholder);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    std::string Filter(std::string_view utf8, const std::string& existing, size_t at) const;
    void Changed(bool notify);
    void UpdateLabel();
    void UpdateCaret();

    std::string _text;
    std::string _textAtFocus;
    size_t _caret = 0;
    bool _focused = false;
    Ref<Label> _textComponent;
    Ref<Graphic> _placeholder;
    Ref<SceneObject> _caretObject;
    float _blink = 0;
};

}  // namespace hearth
