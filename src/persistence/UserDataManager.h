#pragma once

#include "core/MonoSingleton.h"
#include "engine/Event.h"
#include "persistence/IUserData.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace chimney {

// The level state machine's states (32-bit; None = 0), defined with the level state machine.
enum class ELevelState : std::int32_t;

// The record manager: makes, marks main and loads one live record of every class of the
// registration table (UserDataRegistry) when it initialises, hands them out by class, commits
// the preference store at the right moments, and turns the whole set into one export text
// (a compact JSON array, each element tagged "$type": "<class>, ChimneyDrop") and back.
//
// Commits: at the end of Save() and of a successful import, on every level state entered
// except None (HandleStateEntered, subscribed to the level state machine's state-entered
// event by whoever wires the two), and when the application is paused.
class UserDataManager final : public MonoSingleton<UserDataManager> {
    HEARTH_COMPONENT(UserDataManager)
public:
    // The word after the class name in every "$type" tag.
    static constexpr std::string_view MODULE_NAME = "ChimneyDrop";

    // The live record whose class is exactly T; null when none is registered.
    template <typename T>
    T* GetData() const {
        for (const auto& record : _userDatas) {
            const IUserData& data = *record;
            if (typeid(data) == typeid(T)) {
                return static_cast<T*>(record.get());
            }
        }
        return nullptr;
    }
    // The live records in registration order.
    const std::vector<std::unique_ptr<IUserData>>& UserDatas() const { return _userDatas; }

    // Save() on every live record in order, then commits the store.
    void Save();
    // Load() on every live record in order; no commit.
    void Load();

    std::string SaveToString() const;
    std::string SaveToStringEncrypted() const;
    // The export text as 7-bit ASCII, a question mark for each character outside it.
    std::vector<std::uint8_t> SaveToBytes() const;
    std::vector<std::uint8_t> SaveToBytesEncrypted() const;

    // Imports an export text: every element's values reach the live record of its class
    // through CopyFrom (so only changed values are written, with their events), then the store
    // is committed. A text that does not parse logs one error and changes nothing: the result
    // is false and, when given, `error` holds the message. The JSON literal null changes
    // nothing and commits nothing (true). A value no player can reach (a negative play time or
    // level) is refused like a damaged text, naming the member. When the commit fails the
    // values stay in the live records, pending for the next commit, and the result is false.
    // Raised once an import has put its values in the live records (after the commit, whether
    // or not it succeeded); never for a text that changed nothing. The level flow answers by
    // starting over from the home screen.
    static inline hearth::StaticEvent<> OnImported;
    // Raised by the level flow once the records of a stretch of play are committed: on the
    // home screen, a completed level and a final game over. The cloud sync's automatic sync
    // follows it.
    static inline hearth::StaticEvent<> OnRecordsSettled;
    bool LoadFromString(std::string_view json, std::string* error = nullptr);
    // Deciphers first; when that fails the cipher has logged and nothing more happens (false).
    bool LoadFromStringEncrypted(std::string_view encryptedJson, std::string* error = nullptr);
    bool LoadFromBytes(std::span<const std::uint8_t> data, std::string* error = nullptr);
    bool LoadFromBytesEncrypted(std::span<const std::uint8_t> data, std::string* error = nullptr);

    // The PlayTime of the first UserData element of an export text, changing nothing; 0 when
    // there is none or the text does not parse (which logs one error) or decipher.
    std::int64_t ParsePlayTime(std::string_view json) const;
    std::int64_t ParsePlayTimeEncrypted(std::string_view encryptedJson) const;
    std::int64_t ParsePlayTime(std::span<const std::uint8_t> data) const;
    std::int64_t ParsePlayTimeEncrypted(std::span<const std::uint8_t> data) const;

    // Commits the store for every state except None.
    void HandleStateEntered(ELevelState state);

protected:
    void InitCore() override;
    void OnApplicationPaused(bool paused) override;

private:
    struct Parsed {
        bool isNull = false;
        std::vector<std::unique_ptr<IUserData>> records; // null entries: skipped elements
    };
    // Import step 1: detached records from the text, or nothing with `error` set.
    static std::optional<Parsed> Parse(std::string_view json, std::string& error);

    std::vector<std::unique_ptr<IUserData>> _userDatas;
};

} // namespace chimney
