/*
 * Moves the vibration switch between memory, encrypted preferences, other records and the export
 * JSON; copies and imports go through SetIsOn, so listeners hear real changes.
 */
#include "persistence/VibrateUserData.h"

#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"

namespace chimney {

void VibrateUserData::SetIsOn(bool value) { Assign(_isOn, value, IS_ON_KEY, OnChanged); }

void VibrateUserData::Save() {
    if (_isMain) {
        EncryptedPlayerPrefs::SetBool(IS_ON_KEY, _isOn);
    }
}

// Writes the field directly, so loading raises no event and stores nothing back; a missing key
// gives true.
void VibrateUserData::Load() { _isOn = EncryptedPlayerPrefs::GetBool(IS_ON_KEY, true); }

void VibrateUserData::CopyFrom(const IUserData* other) {
    if (const auto* data = dynamic_cast<const VibrateUserData*>(other)) {
        SetIsOn(data->_isOn);
    }
}

void VibrateUserData::WriteExport(nlohmann::ordered_json& element) const { element["IsOn"] = _isOn; }

bool VibrateUserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    return recordjson::Member(element, "IsOn", recordjson::ReadBool, [this](bool v) { SetIsOn(v); }, error);
}

} // namespace chimney
