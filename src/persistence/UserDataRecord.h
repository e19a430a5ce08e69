#pragma once
// The part every record class shares: the live-record flag, the type tag, and the setter
// pattern of each value (an equal value does nothing; otherwise the field takes the value,
// the live record writes it through EncryptedPlayerPrefs — not committed — and the value's
// change event is raised).
//
//   class UserData final : public UserDataRecord<UserData> { ... };
//   void UserData::SetBestScore(std::int64_t value) { Assign(_bestScore, value, BEST_SCORE_KEY, OnBestScoreChanged); }
#include <cstdint>
#include <string>
#include <string_view>

#include "persistence/DateTime.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/IUserData.h"

namespace chimney {

namespace recordvalue {
// The stored form of each kind of record value.
inline void Store(std::string_view key, bool value) { EncryptedPlayerPrefs::SetBool(key, value); }
inline void Store(std::string_view key, std::int32_t value) { EncryptedPlayerPrefs::SetInt(key, value); }
inline void Store(std::string_view key, std::int64_t value) { EncryptedPlayerPrefs::SetLong(key, value); }
inline void Store(std::string_view key, const std::string& value) { EncryptedPlayerPrefs::SetString(key, value); }
inline void Store(std::string_view key, const DateTime& value) { EncryptedPlayerPrefs::SetDateTime(key, value); }
}  // namespace recordvalue

template <typename Derived>
class UserDataRecord : public IUserData {
public:
    void SetMain(bool isMain) override { _isMain = isMain; }
    bool IsMain() const { return _isMain; }
    std::string_view TypeName() const override { return Derived::TYPE_NAME; }

protected:
    template <typename T, typename Event>
    void Assign(T& field, const T& value, std::string_view key, Event& changed) {
        if (field == value) return;  // date-times compare their ticks, kinds aside
        field = value;
        if (_isMain) recordvalue::Store(key, field);
        changed.Raise(field);
    }

    bool _isMain = false;
};

}  // namespace chimney
