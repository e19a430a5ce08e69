#pragma once
// The translations of the interface texts: one table per language, read from comma-separated
// text tables, and the text of a key in the player's language (LocalizeUserData).
//
// Table format: rows separated by line feeds (empty rows skipped); cells separated by commas;
// a cell holding commas or line breaks is written in double quotes (a doubled quote is no
// escape: it stays as two characters). The first row is the header: its first cell names the
// key column, every further cell (trimmed) is a language name. Every further row is one key:
// cell 0 exactly as written is the key, cell n the text in the language of header column n,
// trimmed of white space, then one leading and one trailing double quote removed when present.
// Tables merge: languages accumulate, later texts replace earlier ones of the same language
// and key.
//
// Bad input loads what it can and says what it skipped: a leading byte-order mark is dropped,
// invalid UTF-8 becomes U+FFFD, a quote left open is reported, a header without languages
// loads nothing, a row with fewer cells than the header has languages keeps the texts it has
// (the missing ones stay untranslated), cells beyond the header are ignored.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/Event.h"
#include "engine/Format.h"
#include "services/TextAsset.h"

namespace chimney {

class LocalizeUserData;

class LocalizeManager final : public MonoSingleton<LocalizeManager> {
    HEARTH_COMPONENT(LocalizeManager)

public:
    static constexpr std::string_view COMMA = "[temp_unique_comma]";
    static constexpr std::string_view NEW_LINE = "[temp_unique_newline]";
    static inline const std::vector<std::string> SPLIT_STRINGS{"\n"};

    // Translations loaded or language changed. May be subscribed before the manager exists.
    static inline hearth::StaticEvent<> OnChanged;

    // The tables loaded when the manager initialises, in order (scene data).
    std::vector<std::shared_ptr<TextAsset>> _defaults;

    // The live record's language; setting it stores it and raises OnChanged.
    const std::string& Language() const;
    void SetLanguage(const std::string& language);

    void LoadFromTextAssets(const std::vector<std::shared_ptr<TextAsset>>& assets);
    void LoadFromText(std::string_view text);

    // The text of `key` in the current language; the empty text, with a warning, when the
    // language or the key is unknown.
    std::string Localize(const std::string& key);
    template <typename... Args>
    std::string Localize(const std::string& key, const Args&... args) {
        return hearth::Format(Localize(key), args...);
    }
    // Whether the current language has a text for the key (no warning).
    bool HasTranslation(const std::string& key) const;

    void CleanUp();
    // Every translation: "[Language] {0}", then "[Key] {0}   [Value] {1}" lines, an empty line.
    std::string ToString() const;

    // The languages in the order they were first loaded.
    std::vector<std::string> Languages() const;
    // The text of a key in a given language, or null (no warning).
    const std::string* Find(const std::string& language, const std::string& key) const;

    // A text filter for code that shows English texts: the translation of the text used as a
    // key, or the text itself when there is none (with the lookup's warning). Works without
    // a manager too (the text is returned as it is).
    static std::string Translate(const std::string& text);
    // The same without the warning (for texts drawn every frame).
    static const std::string& TranslateQuietly(const std::string& text);

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_defaults", _defaults);
    }

protected:
    void InitCore() override;
    void OnDestroyed() override;

private:
    struct Table {
        std::vector<std::pair<std::string, std::string>> entries;  // insertion order
        std::unordered_map<std::string, size_t> index;
        void Set(const std::string& key, std::string text);
        const std::string* Get(const std::string& key) const;
    };
    Table& TableFor(const std::string& language);
    const Table* FindTable(const std::string& language) const;
    void LoadTable(std::string_view text);
    void HandleLanguageChanged(const std::string& language);

    LocalizeUserData* _localizeUserData = nullptr;
    std::vector<std::pair<std::string, Table>> _dictionary;  // insertion order
    std::unordered_map<std::string, size_t> _languageIndex;
    std::string _noLanguage = "English";  // without a record: kept in memory only
};

}  // namespace chimney
