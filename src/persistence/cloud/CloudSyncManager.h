#pragma once
// Keeps the player's records and the saved game in step by total play time.
//
// Automatic sync, whenever the records are settled (UserDataManager::OnRecordsSettled: the
// level flow at Home, Complete and GameOver1), at most once a minute of real time: loads the cloud copy and uploads the local records when they hold at least as much
// play time; never replaces the local records.
// Manual sync, from the sync button, after a yes/no question: the longer play time wins; a
// longer cloud copy replaces the local records and sends the level flow home. With equal play
// times the local records win.
//
// The question and the wait popup are shown through SyncPopups hooks (the application
// installs the popups of its own interface); with no question hook a manual sync logs and does
// nothing, as if the player had said no.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"


namespace chimney {

class UserData;

struct SyncPopups {
    // Title, text, left and right button names, left and right callbacks.
    std::function<void(const std::string&, const std::string&, const std::string&, const std::string&,
                       std::function<void()>, std::function<void()>)>
        ShowYesNo;
    std::function<void()> ShowWait;
    // Closes the wait popup when one is shown.
    std::function<void()> CloseWait;
};

class CloudSyncManager final : public MonoSingleton<CloudSyncManager> {
    HEARTH_COMPONENT(CloudSyncManager)
public:
    static constexpr float AUTO_SYNC_MIN_INTERVAL = 60.0f;
    static constexpr std::string_view SYNC_TITLE = "Sync Data";
    static constexpr std::string_view SYNC_INFO =
        "Do you want to sync local data with cloud data ?\nThe process will automatically select the longest playing time data";

    static void SetPopups(SyncPopups popups);
    static const SyncPopups& Popups();

    bool IsSyncing() const { return _isSyncing; }
    void ManualSync();
    void AutoSync();

    double LastSuccessSyncTime() const { return _lastSuccessSyncTime; }
    double LastAutoCheckTime() const { return _lastAutoCheckTime; }

protected:
    void InitCore() override;
    void OnDestroyed() override;

private:
    bool IsSignedIn() const;
    void HandleAutoLoaded(bool success, std::optional<std::vector<std::uint8_t>> cloudData);
    void HandleManualLoaded(bool success, std::optional<std::vector<std::uint8_t>> cloudData);
    void Upload(std::function<void(bool)> completion);
    void CloseWait();
    static double Now();

    UserData* _userData = nullptr;
    bool _isSyncing = false;
    double _lastSuccessSyncTime = 0;
    double _lastAutoCheckTime = 0;
};

// The sync button: on (a sync can start) while signed in and no sync runs; a click while on
// starts the manual sync.
class CloudSyncButton final : public hearth::Behaviour {
    HEARTH_COMPONENT(CloudSyncButton)
public:
    std::shared_ptr<hearth::UiSprite> _onSprite;
    std::shared_ptr<hearth::UiSprite> _offSprite;
    hearth::Color _onColor{1, 1, 1, 1};
    hearth::Color _offColor{1, 1, 1, 0.5f};
    hearth::Ref<hearth::Image> _icon;
    void DeclareFields(hearth::FieldList& f) override {
        f("_onSprite", _onSprite)("_offSprite", _offSprite)("_onColor", _onColor)("_offColor", _offColor)("_icon", _icon);
    }

    bool IsOn() const { return _isOn; }
    void HandleButtonClick();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    void Refresh(bool force);
    hearth::Ref<hearth::Button> _button;
    bool _isOn = false;
};

}  // namespace chimney
