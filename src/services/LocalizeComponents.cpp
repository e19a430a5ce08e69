/*
 * Keeps labels and dropdowns in step with the current language. Each component fills in its text
 * when enabled, again whenever the manager reports a change, and stops listening when disabled, so
 * enabling also catches up on changes missed in between. The language dropdown works in both
 * directions: it lists the manager's languages and passes the player's choice back. The last
 * function equips a finished screen, using each label's present text as its key.
 */
#include "services/LocalizeComponents.h"

#include "engine/SceneObject.h"
#include "persistence/LocalizeUserData.h"
#include "services/LocalizeManager.h"

namespace chimney {

// ---- labels

void LocalizeLabelBase::OnCreated() {
    // A label assigned beforehand is kept; the object's own is only the fallback.
    if (!_text) _text = hearth::Ref<hearth::Label>(GetComponent<hearth::Label>());
}

void LocalizeTMP::OnCreated() {
    // Must run first, since it may be what fills in _text.
    LocalizeLabelBase::OnCreated();
    if (hearth::Label* label = _text.Get()) label->SetRichText(true);
}

void LocalizeLabelBase::OnEnabled() {
    Localize();
    LocalizeManager::OnChanged.Add(static_cast<LocalizeLabelBase*>(this), &LocalizeLabelBase::Localize);
}

void LocalizeLabelBase::OnDisabled() {
    // Takes the same base pointer and method as the Add in OnEnabled, so that the two match.
    LocalizeManager::OnChanged.Remove(static_cast<LocalizeLabelBase*>(this), &LocalizeLabelBase::Localize);
}

void LocalizeLabelBase::SetKey(std::string key) {
    _key = std::move(key);
    // While inactive only the key is stored; OnEnabled does the translating later.
    if (IsActiveAndEnabled()) Localize();
}

void LocalizeLabelBase::Localize() {
    hearth::Label* label = _text.Get();
    if (!label || _key.empty()) return;  // no key yet: the label keeps its text
    LocalizeManager* manager = LocalizeManager::Instance();
    if (!manager) return;
    Apply(*label, manager->Localize(_key));
}

// ---- dropdowns

void LocalizeDropdownBase::OnCreated() {
    if (!_dropdown) _dropdown = hearth::Ref<hearth::Dropdown>(GetComponent<hearth::Dropdown>());
}

void LocalizeDropdownBase::OnEnabled() {
    Localize();
    LocalizeManager::OnChanged.Add(static_cast<LocalizeDropdownBase*>(this), &LocalizeDropdownBase::Localize);
}

void LocalizeDropdownBase::OnDisabled() {
    LocalizeManager::OnChanged.Remove(static_cast<LocalizeDropdownBase*>(this), &LocalizeDropdownBase::Localize);
}

void LocalizeDropdownBase::Localize() {
    hearth::Dropdown* dropdown = _dropdown.Get();
    if (!dropdown) return;
    LocalizeManager* manager = LocalizeManager::Instance();
    if (!manager) return;
    auto& options = dropdown->Options();
    // Keys and options pair up by position, and a surplus on either side is left alone: 3 keys
    // with 5 options change the first 3 texts.
    const size_t count = std::min(_keys.size(), options.size());
    for (size_t i = 0; i < count; ++i) options[i].text = manager->Localize(_keys[i]);
    // The caption shows the selected option; it changes only when that option has a key
    // (a dropdown without options selects -1 and keeps its caption).
    const int selected = dropdown->Value();
    if (selected >= 0 && static_cast<size_t>(selected) < _keys.size() && static_cast<size_t>(selected) < options.size())
        dropdown->RefreshShownValue();
}

}  // namespace chimney

namespace chimney {

// ---- the language choice

void LanguageDropdown::OnCreated() {
    if (!_dropdown) _dropdown = hearth::Ref<hearth::Dropdown>(GetComponent<hearth::Dropdown>());
}

void LanguageDropdown::OnEnabled() {
    Refresh();
    LocalizeManager::OnChanged.Add(this, &LanguageDropdown::Refresh);
    if (hearth::Dropdown* dropdown = _dropdown.Get()) dropdown->OnValueChanged.Add(this, &LanguageDropdown::HandleValueChanged);
}

void LanguageDropdown::OnDisabled() {
    LocalizeManager::OnChanged.Remove(this, &LanguageDropdown::Refresh);
    if (hearth::Dropdown* dropdown = _dropdown.Get())
        dropdown->OnValueChanged.Remove(this, &LanguageDropdown::HandleValueChanged);
}

void LanguageDropdown::Refresh() {
    hearth::Dropdown* dropdown = _dropdown.Get();
    LocalizeManager* manager = LocalizeManager::Instance();
    // The flag stops a nested refresh, and it makes HandleValueChanged ignore events raised while
    // the list is being rebuilt.
    if (!dropdown || !manager || _refreshing) return;
    _refreshing = true;
    // Kept in the same order as the options, because HandleValueChanged turns the chosen index
    // back into a language through this list.
    _languages = manager->Languages();
    std::vector<hearth::Dropdown::OptionData> options;
    int selected = -1;
    for (size_t i = 0; i < _languages.size(); ++i) {
        const std::string* name = manager->Find(_languages[i], LANGUAGE_NAME_KEY);
        // A language without a name of its own, or with an empty one, is listed by its identifier.
        options.push_back({name && !name->empty() ? *name : _languages[i], nullptr});
        if (_languages[i] == manager->Language()) selected = static_cast<int>(i);
    }
    dropdown->SetOptions(std::move(options));
    // Set without notifying, since showing the current language is not a choice by the player. If
    // that language isn't listed, no selection is made here.
    if (selected >= 0) dropdown->SetValueWithoutNotify(selected);
    dropdown->RefreshShownValue();
    _refreshing = false;
}

void LanguageDropdown::HandleValueChanged(int index) {
    // Guards the lookup below against an index outside the list, such as the -1 of a dropdown
    // without options.
    if (_refreshing || index < 0 || static_cast<size_t>(index) >= _languages.size()) return;
    if (LocalizeManager* manager = LocalizeManager::Instance()) manager->SetLanguage(_languages[static_cast<size_t>(index)]);
}

// ---- screens built in English

int LocalizeLabelsBelow(hearth::SceneObject& root) {
    LocalizeManager* manager = LocalizeManager::Instance();
    if (!manager) return 0;
    const std::string english(LocalizeUserData::DEFAULT_LANGUAGE);
    int taken = 0;
    for (hearth::Label* label : root.GetComponentsInChildren<hearth::Label>(true)) {
        // Labels that already have a localising component are passed over, so a second run over
        // the same screen adds nothing to them.
        if (label->GetComponent<LocalizeLabelBase>() || label->Text().empty()) continue;
        // Only text with an entry in the default language is taken; other text, such as a plain
        // number without an entry, stays as built.
        if (!manager->Find(english, label->Text())) continue;
        hearth::SceneObject* object = label->GetSceneObject();
        // LocalizeTMP switches rich text on, so it goes only to labels that already use it; others
        // would start reading their text as markup.
        LocalizeLabelBase* localize = label->RichText() ? static_cast<LocalizeLabelBase*>(object->AddComponent<LocalizeTMP>())
                                                        : static_cast<LocalizeLabelBase*>(object->AddComponent<LocalizeText>());
        localize->_text = hearth::Ref<hearth::Label>(label);
        // Until now the key was empty, so enabling the new component left the label's text alone
        // and it can still serve as the key. SetKey comes after _text is set because it may
        // translate at once.
        localize->SetKey(label->Text());
        ++taken;
    }
    return taken;
}

}  // namespace chimney
