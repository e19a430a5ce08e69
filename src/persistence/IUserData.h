#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace chimney {

// The contract of every persisted player record. One live record of each class exists for
// the whole run (made, marked main and loaded by UserDataManager); detached copies are made
// only when an export text is read, and never touch the store.
//
// The pattern every record follows: constant key texts "<Class>.<VALUE>_KEY"; a private field
// per value and `_isMain`; one change event per value carrying the new value (raising one
// with no subscriber is fine); a property per value whose setter does nothing for an equal
// value and otherwise assigns, writes the value through EncryptedPlayerPrefs when the record
// is the live one (not committed), then raises the event.
class IUserData {
public:
    virtual ~IUserData() = default;

    // Marks the object as the live record (true) or as a detached copy (false).
    virtual void SetMain(bool isMain) = 0;
    // The live record writes every persisted value to the store; a detached copy nothing.
    virtual void Save() = 0;
    // Reads every value from the store into the fields (default when absent or unreadable),
    // raising no change events and writing nothing.
    virtual void Load() = 0;
    // Takes over every persisted value of `other` through the setters when it is a record of
    // the same class; otherwise (none included) nothing.
    virtual void CopyFrom(const IUserData* other) = 0;

    // The class name that tags the record in the export text ("UserData", ...).
    virtual std::string_view TypeName() const = 0;
    // The record's members in the export text, in their fixed order (after "$type").
    virtual void WriteExport(nlohmann::ordered_json& element) const = 0;
    // Assigns each member present in `element` through its setter; members missing keep
    // their values, unknown members are ignored. A member of the wrong JSON type stops it:
    // false, with `error` saying which member and why.
    virtual bool ReadExport(const nlohmann::ordered_json& element, std::string& error) = 0;

protected:
    IUserData() = default;
    IUserData(const IUserData&) = default;
    IUserData& operator=(const IUserData&) = default;
};

} // namespace chimney
