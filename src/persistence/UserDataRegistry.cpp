/*
 * Keeps the single table that pairs record type names with factories. Table() builds it on first
 * call as a function-local static, so a Bind run during another file's static initialisation still
 * finds it built. Rows, Find and Bind go through Table(), and lookups compare names exactly.
 */
#include "persistence/UserDataRegistry.h"

#include "persistence/AudioUserData.h"
#include "persistence/DailyRewardUserData.h"
#include "persistence/ItemUserData.h"
#include "persistence/LocalizeUserData.h"
#include "persistence/SocialUserData.h"
#include "persistence/UserData.h"
#include "persistence/VibrateUserData.h"

namespace chimney {
namespace {

// Gives each record type a plain function whose address fits the Factory pointer in a row.
template <typename T>
std::unique_ptr<IUserData> Make() {
    return std::make_unique<T>();
}

std::array<UserDataRegistry::Row, UserDataRegistry::ROW_COUNT>& Table() {
    static std::array<UserDataRegistry::Row, UserDataRegistry::ROW_COUNT> rows = {{
        {AudioUserData::TYPE_NAME, &Make<AudioUserData>},
        {DailyRewardUserData::TYPE_NAME, &Make<DailyRewardUserData>},
        {ItemUserData::TYPE_NAME, &Make<ItemUserData>},
        {"LevelUserData", nullptr}, // bound by the level module
        {LocalizeUserData::TYPE_NAME, &Make<LocalizeUserData>},
        {SocialUserData::TYPE_NAME, &Make<SocialUserData>},
        {UserData::TYPE_NAME, &Make<UserData>},
        {VibrateUserData::TYPE_NAME, &Make<VibrateUserData>},
    }};
    return rows;
}

} // namespace

const std::array<UserDataRegistry::Row, UserDataRegistry::ROW_COUNT>& UserDataRegistry::Rows() {
    return Table();
}

const UserDataRegistry::Row* UserDataRegistry::Find(std::string_view name) {
    for (const Row& row : Table()) {
        if (row.Name == name) {
            return &row;
        }
    }
    return nullptr;
}

bool UserDataRegistry::Bind(std::string_view name, Factory factory) {
    for (Row& row : Table()) {
        if (row.Name == name) {
            // Replaced in place: a Row pointer from an earlier Find sees the new factory too.
            row.Create = factory;
            return true;
        }
    }
    return false;
}

} // namespace chimney
