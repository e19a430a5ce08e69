/*
 * Keeps the player's level entries as one JSON array in EncryptedPlayerPrefs and works out the
 * highest level and the star total from them. Stored text passes through ParseList into _datas and
 * leaves through ListToJson; exports use the same two helpers, so both forms share one format and
 * one set of checks. Load, UpdateLevel and CopyFrom each end in Derive, which restores the order
 * and raises the events. ReadExport does not, so a record filled from an export is unsorted and
 * its derived values are stale until it is copied into another. Only the main record writes to the
 * prefs.
 */
#include "level/LevelUserData.h"

#include "engine/Log.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/RecordJson.h"
#include "persistence/UserDataRegistry.h"

#include <algorithm>

namespace chimney {
namespace {

// Any program that links this record binds its row of the registration table.
[[maybe_unused]] const bool BOUND = UserDataRegistry::Bind<LevelUserData>();

// Starting from an explicit array makes an empty list come out as [] and not null, which
// ReadExport would take for a record without a list.
recordjson::Json ListToJson(const std::vector<LevelUserData::Data>& datas) {
    recordjson::Json list = recordjson::Json::array();
    for (const auto& data : datas) {
        list.push_back({{"Level", data.Level}, {"Star", data.Star}});
    }
    return list;
}

// Reads the entry list of the stored form or of an export element. null reads as an empty
// list; null entries are skipped (an entry that is not there cannot be sorted or summed);
// an entry's missing Level or Star counts 0.
bool ParseList(const recordjson::Json& value, std::vector<LevelUserData::Data>& datas, std::string& error) {
    // A failure part way leaves the entries read so far in datas, which is why Read clears the
    // list again before it logs.
    datas.clear();
    if (value.is_null()) {
        return true;
    }
    if (!value.is_array()) {
        error = "member \"_datas\": expected an array of level entries";
        return false;
    }
    datas.reserve(value.size());
    for (const auto& entry : value) {
        if (entry.is_null()) {
            continue;
        }
        if (!entry.is_object()) {
            error = "member \"_datas\": expected an object with Level and Star";
            return false;
        }
        LevelUserData::Data data;
        using namespace recordjson;
        if (!Member(entry, "Level", ReadInt32, [&](std::int32_t v) { data.Level = v; }, error) ||
            !Member(entry, "Star", ReadInt32, [&](std::int32_t v) { data.Star = v; }, error)) {
            return false;
        }
        // Only the level is range checked: 0 passes, -1 rejects the whole list, and Star may be
        // any 32-bit value.
        if (data.Level < 0) {
            error = "member \"_datas\": member \"Level\": " + std::to_string(data.Level) + " is not a level";
            return false;
        }
        datas.push_back(data);
    }
    return true;
}

} // namespace

// A result of 0 does not tell a missing level from one reached without stars.
std::int32_t LevelUserData::GetStar(std::int32_t level) const {
    for (const Data& data : _datas) {
        if (data.Level == level) {
            return data.Star;
        }
    }
    return 0;
}

void LevelUserData::UpdateLevel(std::int32_t level, std::int32_t star) {
    const auto found = std::find_if(_datas.begin(), _datas.end(),
                                    [level](const Data& data) { return data.Level == level; });
    if (found == _datas.end()) {
        // The new entry goes to the end whatever its level, so the list may be out of order until
        // Derive sorts it below.
        _datas.emplace_back(level, star);
    } else if (found->Star < star) {
        found->Star = star;
    }
    // Storing comes before Derive, so listeners of the two events find the change already saved.
    // The stored array may therefore hold a new level last; Load sorts it again.
    if (_isMain) {
        Write();
    }
    Derive();
}

void LevelUserData::Save() {
    if (_isMain) {
        Write();
    }
}

void LevelUserData::Load() {
    Read();
    Derive();
}

void LevelUserData::CopyFrom(const IUserData* other) {
    const auto* data = dynamic_cast<const LevelUserData*>(other);
    if (data == nullptr || !data->_hasDatas) {
        return;
    }
    _datas = data->_datas;
    if (_isMain) {
        Write();
    }
    Derive();
}

void LevelUserData::Write() const {
    EncryptedPlayerPrefs::SetString(DATAS_KEY, ListToJson(_datas).dump());
}

void LevelUserData::Read() {
    _datas.clear();
    // Stored text, even when absent or damaged, always yields a list to copy from; only ReadExport
    // can clear this flag.
    _hasDatas = true;
    const std::string text = EncryptedPlayerPrefs::GetString(DATAS_KEY, "");
    if (text.empty()) {
        return;
    }
    std::string error;
    try {
        // Malformed JSON throws and a wrong shape returns false. Both end with an empty list, from
        // which Derive gives highest level 1 and total 0.
        if (!ParseList(recordjson::Json::parse(text), _datas, error)) {
            _datas.clear();
            hearth::Log::Error("LevelUserData: cannot read the level list: " + error);
        }
    } catch (const std::exception& e) {
        _datas.clear();
        hearth::Log::Error(std::string("LevelUserData: cannot read the level list: ") + e.what());
    }
}

void LevelUserData::Derive() {
    std::sort(_datas.begin(), _datas.end(), [](const Data& a, const Data& b) { return a.Level < b.Level; });
    const std::int32_t highest = _datas.empty() ? DEFAULT_HIGHEST_LEVEL : _datas.back().Level;
    // The first derivation raises this event even for an empty list, since the value goes from 0
    // to 1. It is raised before the sum is taken, so a listener that asks for TotalStar still gets
    // the old total.
    if (highest != _hightestLevel) {
        _hightestLevel = highest;
        OnHighestLevelChanged.Raise(highest);
    }
    // Wrapping addition, as a plain 32-bit sum would.
    std::uint32_t sum = 0;
    for (const Data& data : _datas) {
        sum += static_cast<std::uint32_t>(data.Star);
    }
    // Summing unsigned avoids signed overflow, which is undefined: stars of 2147483647 and 1 give
    // -2147483648 here, and a star of -1 still takes one off.
    const auto total = static_cast<std::int32_t>(sum);
    if (total != _totalStar) {
        _totalStar = total;
        OnTotalStarChanged.Raise(total);
    }
}

void LevelUserData::WriteExport(nlohmann::ordered_json& element) const { element["_datas"] = ListToJson(_datas); }

bool LevelUserData::ReadExport(const nlohmann::ordered_json& element, std::string& error) {
    // A missing member counts as success and leaves the list and _hasDatas as they were; a null
    // member empties the list and marks it absent.
    const auto* list = recordjson::Find(element, "_datas");
    if (list == nullptr) {
        return true;
    }
    if (!ParseList(*list, _datas, error)) {
        return false;
    }
    _hasDatas = !list->is_null();
    return true;
}

} // namespace chimney
