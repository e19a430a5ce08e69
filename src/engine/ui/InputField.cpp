/*
 * Edits one line of text held as UTF-8 bytes, with the caret kept as a byte offset into it. Text
 * that is set or typed passes through Filter, and edits then run Changed, which refreshes the
 * label, placeholder and caret before raising OnValueChanged. Focus gates the keyboard: activation
 * remembers the text for Escape, OnUpdateSelected turns typed text and keys into edits while
 * focused, and deactivation raises OnEndEdit. Listeners run inside these calls, so the field's
 * state is settled before an event is raised.
 */
#include "engine/ui/InputField.h"

#include <cctype>

#include "engine/Time.h"
#include "engine/input/Input.h"

namespace hearth {

namespace {

// Counts code points, not bytes: DecodeUtf8 moves i past each one it reads, so "é1" is three bytes
// but counts as 2.
size_t CountCharacters(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        DecodeUtf8(s, i);
        ++n;
    }
    return n;
}

// Steps back over continuation bytes (10xxxxxx) to the byte that starts a character. In "aé" from
// offset 3, byte 2 is a continuation, so the result is 1.
size_t PreviousBoundary(const std::string& s, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && (static_cast<uint8_t>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

size_t NextBoundary(const std::string& s, size_t at) {
    if (at >= s.size()) return s.size();
    DecodeUtf8(s, at);
    return at;
}

// The range check comes first because isalpha is only defined for values that fit an unsigned
// char. From U+00C0 up everything passes, so accented and non-Latin names work without a character
// table.
bool IsLetter(uint32_t cp) { return (cp < 128 && std::isalpha(static_cast<int>(cp))) || cp >= 0xC0; }

}  // namespace

void InputField::OnEnabled() {
    Selectable::OnEnabled();
    // The caret is not a declared field while the text is, so a stored offset may lie past the end
    // of the present text.
    _caret = std::min(_caret, _text.size());
    UpdateLabel();
}

void InputField::OnDisabled() {
    DeactivateInputField();
    // Deactivating does nothing when the field was not focused, and UpdateCaret returns early
    // without a label, so the caret is hidden here directly.
    if (SceneObject* c = _caretObject.Get()) c->SetActive(false);
    Selectable::OnDisabled();
}

// Returns the part of utf8 that may be inserted into existing at byte offset at; neither string is
// changed. Refused characters are skipped rather than failing the whole input, so "1.2.3" becomes
// "1.23" for a decimal field.
std::string InputField::Filter(std::string_view utf8, const std::string& existing, size_t at) const {
    std::string out;
    size_t count = CountCharacters(existing);
    bool hasPoint = existing.find('.') != std::string::npos;
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        uint32_t cp = DecodeUtf8(utf8, i);
        if (cp < 0x20 || cp == 0x7F || cp == 0xFFFD) continue;  // control characters and broken bytes never enter
        // The count starts from the existing text. With a limit of 5, "abc" in the field and
        // "defg" pasted, only "de" gets in.
        if (CharacterLimit > 0 && count >= static_cast<size_t>(CharacterLimit)) break;
        bool ok = true;
        // A minus sign is accepted only as the first character of the result, which needs both an
        // insertion at offset 0 and nothing accepted before it.
        bool atStart = at == 0 && out.empty();
        switch (Content) {
        case ContentType::Standard: break;
        case ContentType::IntegerNumber:
            ok = (cp >= '0' && cp <= '9') || (cp == '-' && atStart && (existing.empty() || existing[0] != '-'));
            break;
        case ContentType::DecimalNumber:
            ok = (cp >= '0' && cp <= '9') || (cp == '-' && atStart && (existing.empty() || existing[0] != '-')) ||
                 (cp == '.' && !hasPoint);
            // Remembered for the rest of this input, so a second point in the same paste is
            // refused too.
            if (cp == '.') hasPoint = true;
            break;
        case ContentType::Alphanumeric: ok = cp < 128 && std::isalnum(static_cast<int>(cp)); break;
        case ContentType::Name: ok = IsLetter(cp) || cp == ' ' || cp == '\'' || cp == '-'; break;
        }
        if (!ok) continue;
        out.append(utf8.substr(start, i - start));
        ++count;
    }
    return out;
}

void InputField::SetText(std::string text) {
    std::string filtered = Filter(text, std::string(), 0);
    // Compared after filtering, so input that reduces to the present text raises no event and
    // leaves the caret where it was.
    if (filtered == _text) return;
    _text = std::move(filtered);
    _caret = _text.size();
    Changed(true);
}

void InputField::SetTextWithoutNotify(std::string text) {
    _text = Filter(text, std::string(), 0);
    _caret = _text.size();
    Changed(false);
}

void InputField::SetCaretPosition(size_t p) {
    // An offset inside a character moves back to its first byte; otherwise a later insert or erase
    // would split the character.
    p = std::min(p, _text.size());
    while (p > 0 && p < _text.size() && (static_cast<uint8_t>(_text[p]) & 0xC0) == 0x80) --p;
    _caret = p;
    UpdateCaret();
}

void InputField::InsertText(std::string_view utf8) {
    if (ReadOnly || !IsInteractable()) return;
    std::string add = Filter(utf8, _text, _caret);
    if (add.empty()) return;
    _text.insert(_caret, add);
    // Advances by bytes, not characters, to land just after the inserted text.
    _caret += add.size();
    Changed(true);
}

void InputField::Backspace() {
    if (ReadOnly || _caret == 0) return;
    size_t from = PreviousBoundary(_text, _caret);
    _text.erase(from, _caret - from);
    _caret = from;
    Changed(true);
}

void InputField::DeleteForward() {
    if (ReadOnly || _caret >= _text.size()) return;
    size_t to = NextBoundary(_text, _caret);
    _text.erase(_caret, to - _caret);
    Changed(true);
}

void InputField::MoveCaret(int characters) {
    for (; characters < 0; ++characters) _caret = PreviousBoundary(_text, _caret);
    for (; characters > 0; --characters) _caret = NextBoundary(_text, _caret);
    _blink = 0;
    UpdateCaret();
}

// The event comes last, since a listener may set the text again or destroy the field; nothing here
// touches members after it.
void InputField::Changed(bool notify) {
    UpdateLabel();
    _blink = 0;
    if (notify) OnValueChanged.Raise(_text);
}

void InputField::UpdateLabel() {
    if (Label* label = _textComponent.Get()) {
        // Tags must stay literal: with rich text off, the label's plain text equals _text, so
        // caret byte offsets match the glyph clusters in MeasurePrefix.
        label->SetRichText(false);
        label->SetText(_text);
    }
    if (Graphic* p = _placeholder.Get()) p->SetEnabled(_text.empty());
    UpdateCaret();
}

// Shows, hides and places the caret, creating it as a child of the label on first focus. Without a
// label it does nothing.
void InputField::UpdateCaret() {
    Label* label = _textComponent.Get();
    if (!label) return;
    SceneObject* caret = _caretObject.Get();
    if (!_focused) {
        if (caret) caret->SetActive(false);
        return;
    }
    if (!caret) {
        caret = CreateUiObject("Caret", label->GetSceneObject());
        auto* panel = caret->AddComponent<Panel>();
        panel->SetColor(label->GetColor());
        // Otherwise the caret would stop pointer hits meant for the field beneath it.
        panel->SetRaycastTarget(false);
        _caretObject = Ref<SceneObject>(caret);
    }
    // The caret stands after the text before it, as wide as two canvas units.
    auto* rt = caret->GetComponent<RectTransform>();
    const UiRect& r = label->GetRectTransform()->GetRect();
    float before = label->MeasurePrefix(_caret);
    float width = label->MeasureWidth();
    // Repeats the label's own horizontal alignment: 0 left, 1 centre, 2 right. In a left-aligned
    // rect from -100 to 100 with 30 units of text before the caret, start is -100 and the anchored
    // x becomes -70.
    int column = static_cast<int>(label->Alignment()) % 3;
    float start = column == 0 ? r.x : column == 1 ? r.Center().x - width * 0.5f : r.XMax() - width;
    float height = label->FontSize() * 1.2f;
    rt->SetAnchors(Vector2(0.5f), Vector2(0.5f));
    rt->SetPivot(Vector2(0.5f));
    rt->SetSizeDelta(Vector2(2, height));
    // Anchored at the label's centre.
    rt->SetAnchoredPosition(Vector2(start + before - r.Center().x, 0));
    caret->SetActive(_blink < 0.5f);
}

void InputField::ActivateInputField() {
    // Returning while already focused matters: a click and a selection can both arrive here, and a
    // second pass would overwrite the text kept for Escape.
    if (_focused || !IsInteractable() || ReadOnly) return;
    _focused = true;
    _textAtFocus = _text;
    _caret = _text.size();
    _blink = 0;
    UpdateCaret();
}

void InputField::DeactivateInputField() {
    if (!_focused) return;
    // Cleared before the event, so a listener that deactivates the field again gets an early
    // return instead of a second OnEndEdit.
    _focused = false;
    UpdateCaret();
    // The listener receives a copy, which stays valid if it changes the field's text or destroys
    // the field.
    std::string text = _text;
    OnEndEdit.Raise(text);
}

void InputField::OnPointerClick(PointerEventData& data) {
    if (data.button != PointerButton::Left) return;
    ActivateInputField();
}

void InputField::OnSelect(BaseEventData& data) {
    Selectable::OnSelect(data);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& data) {
    DeactivateInputField();
    // OnEndEdit may have led to the field's destruction, so the base class is reached only if it
    // is still alive.
    if (IsAlive(this)) Selectable::OnDeselect(data);
}

void InputField::OnSubmit(BaseEventData&) {
    if (_focused)
        DeactivateInputField();
    else
        ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData& data) {
    if (!_focused) return;
    data.Use();  // the keys are the field's while it is being edited
    std::string typed = UiSystem::Get().TakeTypedText();
    if (!typed.empty()) InsertText(typed);
    // An OnValueChanged listener may have destroyed the field or ended the editing; the keys below
    // must not act then.
    if (!IsAlive(this) || !_focused) return;
    if (Input::GetKeyDown(KeyCode::Backspace)) Backspace();
    if (Input::GetKeyDown(KeyCode::Delete)) DeleteForward();
    if (Input::GetKeyDown(KeyCode::Left)) MoveCaret(-1);
    if (Input::GetKeyDown(KeyCode::Right)) MoveCaret(1);
    if (Input::GetKeyDown(KeyCode::Home)) SetCaretPosition(0);
    if (Input::GetKeyDown(KeyCode::End)) SetCaretPosition(_text.size());
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) {
        DeactivateInputField();
        return;
    }
    if (Input::GetKeyDown(KeyCode::Escape)) {
        // Escape gives back the text as it was before editing.
        _text = _textAtFocus;
        _caret = _text.size();
        // Runs before deactivation, so OnValueChanged reports the restored text and OnEndEdit then
        // carries that same text.
        Changed(true);
        DeactivateInputField();
    }
}

void InputField::OnUpdate() {
    Selectable::OnUpdate();
    if (!_focused) return;
    // Unscaled time keeps the caret blinking while the game is paused or slowed. The cycle lasts
    // one second, visible for the first half; edits reset it to 0 so the caret shows at once.
    _blink += Time::UnscaledDeltaTime();
    if (_blink >= 1.0f) _blink -= 1.0f;
    if (SceneObject* caret = _caretObject.Get()) caret->SetActive(_blink < 0.5f);
}

}  // namespace hearth
