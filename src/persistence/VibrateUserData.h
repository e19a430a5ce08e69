/*
 * Declares the record of one boolean, on by default, whose change rule, live-record flag and type
 * tag come from UserDataRecord.
 */
#pragma once

#include "engine/Event.h"
#include "persistence/UserDataRecord.h"

#include <string_view>

namespace chimney {

// The player's vibration switch.
class VibrateUserData final : public UserDataRecord<VibrateUserData> {
public:
    static constexpr std::string_view TYPE_NAME = "VibrateUserData";
    static constexpr std::string_view IS_ON_KEY = "VibrateUserData.IS_ON_KEY";

    // Raised after the field is set, so a handler calling IsOn() already sees the new value.
    hearth::Event<bool> OnChanged;

    VibrateUserData() = default;

    bool IsOn() const { return _isOn; }
    void SetIsOn(bool value);

    void Save() override;
    void Load() override;
    void CopyFrom(const IUserData* other) override;

    void WriteExport(nlohmann::ordered_json& element) const override;
    bool ReadExport(const nlohmann::ordered_json& element, std::string& error) override;

private:
    bool _isOn = true;
};

} // namespace chimney
