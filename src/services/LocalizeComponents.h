#pragma once
// Components that put translated texts on screen: LocalizeText and LocalizeTMP set a label's
// text (a plain label and a rich-text one), LocalizeDropdown and LocalizeDropdownTMP a
// dropdown's options and caption. Each finds its target on its own object when created,
// translates when enabled and again on every LocalizeManager::OnChanged while enabled.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Label.h"

namespace chimney {

// The label variants' shared behaviour.
class LocalizeLabelBase : public hearth::Component {
public:
    std::string _key;
    hearth::Ref<hearth::Label> _text;

    void SetKey(std::string key);
    void Localize();

    void DeclareFields(hearth::FieldList& f) override { f("_key", _key)("_text", _text); }

protected:
    // Puts the translation on the label (a button may re-centre its caption with its icon).
    virtual void Apply(hearth::Label& label, const std::string& text) { label.SetText(text); }
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
};

// A plain label.
class LocalizeText final : public LocalizeLabelBase {
    HEARTH_COMPONENT(LocalizeText)
};

// A rich-text label: the translation may carry markup (<b>, <color=...>).
class LocalizeTMP final : public LocalizeLabelBase {
    HEARTH_COMPONENT(LocalizeTMP)

protected:
    void OnCreated() override;
};

// The dropdown variants' shared behaviour: option i takes the text of key i (for the keys
// and options both have), then the caption follows the selected option when its index has a
// key. Options beyond the keys keep their texts.
class LocalizeDropdownBase : public hearth::Component {
public:
    std::vector<std::string> _keys;
    hearth::Ref<hearth::Dropdown> _dropdown;

    void Localize();

    void DeclareFields(hearth::FieldList& f) override { f("_keys", _keys)("_dropdown", _dropdown); }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
};

class LocalizeDropdown final : public LocalizeDropdownBase {
    HEARTH_COMPONENT(LocalizeDropdown)
};

class LocalizeDropdownTMP final : public LocalizeDropdownBase {
    HEARTH_COMPONENT(LocalizeDropdownTMP)
};

}  // namespace chimney

namespace chimney {

// The language choice on a dropdown: one option per loaded language, each named in its own
// language (the key LANGUAGE_NAME), the player's language selected; picking one sets it.
class LanguageDropdown final : public hearth::Component {
    HEARTH_COMPONENT(LanguageDropdown)

public:
    static constexpr const char* LANGUAGE_NAME_KEY = "LANGUAGE_NAME";
    hearth::Ref<hearth::Dropdown> _dropdown;
    void DeclareFields(hearth::FieldList& f) override { f("_dropdown", _dropdown); }

    // Fills the options from the manager's languages and selects the current one.
    void Refresh();
    const std::vector<std::string>& Languages() const { return _languages; }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleValueChanged(int index);
    std::vector<std::string> _languages;
    bool _refreshing = false;
};

// Puts a LocalizeText (or, on a rich-text label, a LocalizeTMP) on every label below `root`
// whose text is a key of the English table and that has none yet, so screens built with their
// English texts follow the language. Returns how many labels it took.
int LocalizeLabelsBelow(hearth::SceneObject& root);

}  // namespace chimney
