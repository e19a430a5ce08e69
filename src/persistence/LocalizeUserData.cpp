/*
 * Keeps the interface language as a single text: changes go through SetLanguage, which CopyFrom
 * and ReadExport also use, while Save and Load exchange it with the encrypted store.
 */
#include "persistence/LocalizeUserData.h"

#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"

namespace chimney {

void LocalizeUserData::SetLanguage(std::string value) {
    Assign(_language, value, LANGUAGE_KEY, OnLanguageChanged);
}

void LocalizeUserData::Save() {
    if (_isMain) {
        EncryptedPlayerPrefs::SetString(LANGUAGE_KEY, _language);
    }
}

// Sets the field directly instead of calling SetLanguage, so loading raises no change event and
// writes nothing back.
void LocalizeUserData::Load() { _language = EncryptedPlayerPrefs::GetString(LANGUAGE_KEY, DEFAULT_LANGUAGE); }

void LocalizeUserData::CopyFrom(const IUserData* other) {
    if (const auto* data = dynamic_cast<const LocalizeUserData*>(other)) {
        SetLanguage(data->_language);
    }
}

void LocalizeUserData::WriteExport(nlohmann::ordered_json& element) const { element["Language"] = _language; }

bool LocalizeUserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    return recordjson::Member(element, "Language", recordjson::ReadString,
                              [this](std::string v) { SetLanguage(std::move(v)); }, error);
}

} // namespace chimney
