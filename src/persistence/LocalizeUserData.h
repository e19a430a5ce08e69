#pragma once

#include "engine/Event.h"
#include "persistence/UserDataRecord.h"

#include <string>
#include <string_view>

namespace chimney {

// The player's interface language. Empty until loaded; the store's default is "English".
class LocalizeUserData final : public UserDataRecord<LocalizeUserData> {
public:
    static constexpr std::string_view TYPE_NAME = "LocalizeUserData";
    static constexpr std::string_view LANGUAGE_KEY = "LocalizeUserData.LANGUAGE_KEY";
    static constexpr std::string_view DEFAULT_LANGUAGE = "English";

    hearth::Event<const std::string&> OnLanguageChanged;

    LocalizeUserData() = default;

    const std::string& Language() const { return _language; }
    // Compares the texts exactly (byte for byte).
    void SetLanguage(std::string value);

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    std::string _language;
};

} // namespace chimney
