#include "persistence/UserDataManager.h"

#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "persistence/RecordJson.h"
#include "persistence/SimpleEncryption.h"
#include "persistence/UserData.h"
#include "persistence/UserDataRegistry.h"

namespace chimney {
namespace {

using recordjson::Json;

// Strips spaces only, so a tab or line break stays part of the name.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// "<class>, ChimneyDrop" (the module word may be left out) to the class name; empty when the
// tag names another module.
std::string_view ClassOfTag(std::string_view tag) {
    // Splits at the first comma: "UserData, ChimneyDrop" and plain "UserData" both give
    // "UserData", while "UserData, Other" gives an empty name. The result is a view into the tag,
    // which must outlive it.
    const auto comma = tag.find(',');
    if (comma == std::string_view::npos) {
        return Trim(tag);
    }
    if (Trim(tag.substr(comma + 1)) != UserDataManager::MODULE_NAME) {
        return {};
    }
    return Trim(tag.substr(0, comma));
}

// The text as 7-bit ASCII: each character outside it becomes "?" (two for a character beyond
// the basic plane, which is two 16-bit units). Invalid bytes count as one character each.
std::vector<std::uint8_t> ToAscii(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            bytes.push_back(lead);
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence: 0xC3 starts two bytes and yields one
        // mark, 0xF0 starts four and yields two. A stray continuation byte (0x80 to 0xBF) counts
        // as one.
        std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text is stepped through byte by byte, which also
        // keeps i from running past the end.
        if (i + size > text.size()) {
            size = 1;
        }
        bytes.push_back('?');
        if (size == 4) {
            bytes.push_back('?');
        }
        i += size;
    }
    return bytes;
}

std::string FromAscii(std::span<const std::uint8_t> data) {
    std::string text;
    text.reserve(data.size());
    for (const std::uint8_t byte : data) {
        // Works per byte, not per character as ToAscii does: a two-byte character in the input
        // becomes two question marks.
        text.push_back(byte < 0x80 ? static_cast<char>(byte) : '?');
    }
    return text;
}

bool Commit() { return hearth::PlayerPrefs::Save(); }

} // namespace

void UserDataManager::InitCore() {
    MonoSingleton<UserDataManager>::InitCore();
    // Starts from an empty list, so initialising again does not leave two live records of one
    // class.
    _userDatas.clear();
    for (const UserDataRegistry::Row& row : UserDataRegistry::Rows()) {
        if (row.Create == nullptr) {
            continue;
        }
        std::unique_ptr<IUserData> record = row.Create();
        // Lets the record write to the preferences; Save in a record that is not main returns
        // without storing.
        record->SetMain(true);
        record->Load();
        _userDatas.push_back(std::move(record));
    }
}

void UserDataManager::OnApplicationPaused(bool paused) {
    if (paused) {
        // Commits what the store already holds, without calling Save on the records. A paused
        // application may be ended without further notice, so this may be the last chance.
        Commit();
    }
}

void UserDataManager::HandleStateEntered(ELevelState state) {
    // Zero is None. The header only declares the enum without its enumerators, hence the
    // comparison by number.
    if (static_cast<std::int32_t>(state) != 0) {
        Commit();
    }
}

void UserDataManager::Save() {
    for (const auto& record : _userDatas) {
        record->Save();
    }
    Commit();
}

void UserDataManager::Load() {
    for (const auto& record : _userDatas) {
        record->Load();
    }
}

std::string UserDataManager::SaveToString() const {
    Json list = Json::array();
    for (const auto& record : _userDatas) {
        Json element = Json::object();
        std::string tag(record->TypeName());
        tag += ", ";
        tag += MODULE_NAME;
        // Written before the members, and the ordered JSON object keeps it first in the element.
        element["$type"] = std::move(tag);
        record->WriteExport(element);
        list.push_back(std::move(element));
    }
    // Invalid UTF-8 in a string is replaced; the default handler would throw instead.
    return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string UserDataManager::SaveToStringEncrypted() const {
    return SimpleEncryption::EncryptString(SaveToString());
}

std::vector<std::uint8_t> UserDataManager::SaveToBytes() const { return ToAscii(SaveToString()); }

std::vector<std::uint8_t> UserDataManager::SaveToBytesEncrypted() const {
    // Base64 is pure ASCII, so the conversion changes no character here.
    return ToAscii(SaveToStringEncrypted());
}

// Touches no live record. The first bad element rejects the whole text, and the records built so
// far are dropped with the result.
std::optional<UserDataManager::Parsed> UserDataManager::Parse(std::string_view json, std::string& error) {
    Json document;
    // The JSON library reports a syntax error by throwing; it is turned into a message here so
    // that callers only deal with the result.
    try {
        document = Json::parse(json);
    } catch (const std::exception& e) {
        error = std::string("Cannot read the records: ") + e.what();
        return std::nullopt;
    }
    Parsed parsed;
    if (document.is_null()) {
        parsed.isNull = true;
        return parsed;
    }
    if (!document.is_array()) {
        error = "Cannot read the records: the text is not a list of records";
        return std::nullopt;
    }
    parsed.records.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i) {
        const Json& element = document[i];
        const std::string where = "Cannot read the records: element " + std::to_string(i);
        if (element.is_null()) {
            parsed.records.push_back(nullptr);
            continue;
        }
        if (!element.is_object()) {
            error = where + " is not a record";
            return std::nullopt;
        }
        const Json* tag = recordjson::Find(element, "$type");
        if (tag == nullptr || !tag->is_string()) {
            error = where + " has no \"$type\"";
            return std::nullopt;
        }
        const std::string_view className = ClassOfTag(tag->get_ref<const std::string&>());
        // An empty name, as for a tag of another module, is treated like an unknown class.
        const UserDataRegistry::Row* row = className.empty() ? nullptr : UserDataRegistry::Find(className);
        if (row == nullptr) {
            error = where + ": \"$type\" names no record class";
            return std::nullopt;
        }
        if (row->Create == nullptr) {
            // A record class of the table that this program does not contain: nothing to apply.
            parsed.records.push_back(nullptr);
            continue;
        }
        // Not marked main as in InitCore: it only carries values until LoadFromString copies them
        // or ParsePlayTime reads them.
        std::unique_ptr<IUserData> record = row->Create();
        std::string memberError;
        if (!record->ReadExport(element, memberError)) {
            error = where + " (" + std::string(row->Name) + "): " + memberError;
            return std::nullopt;
        }
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

bool UserDataManager::LoadFromString(std::string_view json, std::string* error) {
    std::string message;
    std::optional<Parsed> parsed = Parse(json, message);
    if (!parsed) {
        hearth::Log::Error(message);
        if (error != nullptr) {
            *error = message;
        }
        return false;
    }
    if (parsed->isNull) {
        return true;
    }
    for (const auto& element : parsed->records) {
        if (element == nullptr) {
            continue;
        }
        const IUserData& imported = *element;
        for (const auto& live : _userDatas) {
            const IUserData& current = *live;
            if (typeid(current) == typeid(imported)) {
                live->CopyFrom(element.get());
                break;
            }
        }
    }
    // The values have reached the live records; when the store cannot take them now they stay
    // pending for the next commit, and the caller hears that nothing is stored yet.
    const bool stored = Commit();
    if (!stored) {
        const std::string message = "The records were imported but the preference store could not store them";
        hearth::Log::Error(message);
        if (error != nullptr) {
            *error = message;
        }
    }
    OnImported.Raise();
    return stored;
}

bool UserDataManager::LoadFromStringEncrypted(std::string_view encryptedJson, std::string* error) {
    std::string json;
    if (!SimpleEncryption::DecryptString(encryptedJson, json)) {
        if (error != nullptr) {
            *error = "Cannot read the records: the text does not decipher";
        }
        return false;
    }
    return LoadFromString(json, error);
}

bool UserDataManager::LoadFromBytes(std::span<const std::uint8_t> data, std::string* error) {
    return LoadFromString(FromAscii(data), error);
}

bool UserDataManager::LoadFromBytesEncrypted(std::span<const std::uint8_t> data, std::string* error) {
    return LoadFromStringEncrypted(FromAscii(data), error);
}

std::int64_t UserDataManager::ParsePlayTime(std::string_view json) const {
    std::string error;
    // The whole text is parsed, so a damaged element anywhere gives 0, even if the play time
    // itself is readable.
    const std::optional<Parsed> parsed = Parse(json, error);
    if (!parsed) {
        hearth::Log::Error(error);
        return 0;
    }
    for (const auto& element : parsed->records) {
        // Skipped elements are null and fail the cast, so they need no check of their own. For the
        // JSON literal null the list is empty and the result is 0.
        if (const auto* data = dynamic_cast<const UserData*>(element.get())) {
            return data->PlayTime();
        }
    }
    return 0;
}

std::int64_t UserDataManager::ParsePlayTimeEncrypted(std::string_view encryptedJson) const {
    std::string json;
    if (!SimpleEncryption::DecryptString(encryptedJson, json)) {
        return 0;
    }
    return ParsePlayTime(json);
}

std::int64_t UserDataManager::ParsePlayTime(std::span<const std::uint8_t> data) const {
    // The temporary string lives until the end of this full expression, so the view stays valid
    // throughout the call.
    return ParsePlayTime(std::string_view(FromAscii(data)));
}

std::int64_t UserDataManager::ParsePlayTimeEncrypted(std::span<const std::uint8_t> data) const {
    return ParsePlayTimeEncrypted(std::string_view(FromAscii(data)));
}

} // namespace chimney
