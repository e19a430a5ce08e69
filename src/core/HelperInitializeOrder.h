#pragma once
// The start-up order. When its component is created, HelperInitializeOrder resolves and
// initialises the managers of the start-up table in its fixed order, then each of _anothers.
// The table is the one place the order is written; each manager module is bound to its row by
// the application (Bind<T>()), and rows whose manager does not exist yet are skipped.
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "core/MonoInitializer.h"

namespace chimney {

class HelperInitializeOrder : public hearth::Behaviour {
    HEARTH_COMPONENT(HelperInitializeOrder)
public:
    static constexpr std::array<std::string_view, 13> ORDER{
        "UserDataManager",  "LocalizeManager",      "ItemManager",      "LevelManager", "DifficultManager",
        "VibrateManager",   "AudioManager",         "ParticleManager",  "DailyRewardManager",
        "SocialManager",    "CloudSaveGameManager", "CloudSyncManager", "AdvertiseManager",
    };

    // Binds a manager class to its row of the table (by its class name). A class that is not
    // in the table is refused with an error.
    template <typename M>
    static bool Bind() {
        return BindRow(M::StaticTypeName(), [] { return static_cast<MonoInitializer*>(M::Instance()); });
    }
    static bool BindRow(std::string_view managerName, std::function<MonoInitializer*()> resolve);
    static bool IsBound(std::string_view managerName);
    // Runs the table: resolve and Init each bound row in order.
    static void RunTable();

    std::vector<hearth::Ref<MonoInitializer>> _anothers;
    void DeclareFields(hearth::FieldList& f) override { f("_anothers", _anothers); }

protected:
    void OnCreated() override;
};

}  // namespace chimney
