#include "persistence/cloud/CloudSyncManager.h"

#include "engine/Log.h"
#include "engine/Reset.h"
#include "engine/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/cloud/CloudSaveGameManager.h"
#include "platform/gameservices/GameServices.h"

namespace chimney {
namespace {

struct PopupHooks {
    SyncPopups popups;
    bool resetRegistered = false;
};

// Kept outside the manager, so popups can be installed before a manager exists.
PopupHooks& Hooks() {
    static PopupHooks hooks;
    return hooks;
}

}  // namespace

void CloudSyncManager::SetPopups(SyncPopups popups) {
    PopupHooks& hooks = Hooks();
    hooks.popups = std::move(popups);
    // One reset hook is registered however often popups are replaced; the hook clears the flag, so
    // the first SetPopups after a reset registers again.
    if (!hooks.resetRegistered) {
        hooks.resetRegistered = true;
        hearth::OnWorldReset([] {
            Hooks().popups = {};
            Hooks().resetRegistered = false;
        });
    }
}

const SyncPopups& CloudSyncManager::Popups() { return Hooks().popups; }

double CloudSyncManager::Now() { return hearth::Time::RealtimeSinceStartup(); }

bool CloudSyncManager::IsSignedIn() const { return GameServices::Get().IsAuthenticated(); }

void CloudSyncManager::InitCore() {
    if (UserDataManager* records = UserDataManager::Instance()) _userData = records->GetData<UserData>();
    if (!_userData) hearth::Log::Error("CloudSyncManager: no UserData record; the cloud sync never runs");
    UserDataManager::OnRecordsSettled.Add(this, &CloudSyncManager::AutoSync);
}

void CloudSyncManager::OnDestroyed() {
    UserDataManager::OnRecordsSettled.Remove(this, &CloudSyncManager::AutoSync);
    MonoSingleton::OnDestroyed();
}

void CloudSyncManager::AutoSync() {
    if (!_userData || !IsSignedIn() || _isSyncing) return;
    // The minute counts from the later of last check and last success. With a check at 70, a
    // manual success at 100 and the time now 150, just 50 seconds have passed and nothing starts;
    // counted from the check it would be 80.
    if (_lastSuccessSyncTime > _lastAutoCheckTime) _lastAutoCheckTime = _lastSuccessSyncTime;
    if (Now() - _lastAutoCheckTime < AUTO_SYNC_MIN_INTERVAL) return;
    // Set before Load, which answers at once when signed out: setting it afterwards would undo the
    // reset made by that callback and leave syncing blocked.
    _isSyncing = true;
    _lastAutoCheckTime = Now();
    hearth::Ref<CloudSyncManager> self(this);
    CloudSaveGameManager::Instance()->Load([self](bool success, std::optional<std::vector<std::uint8_t>> data) {
        if (CloudSyncManager* manager = self.Get()) manager->HandleAutoLoaded(success, std::move(data));
    });
}

void CloudSyncManager::HandleAutoLoaded(bool success, std::optional<std::vector<std::uint8_t>> cloudData) {
    // The check time was already taken, so after a failed load the next automatic try waits out
    // the interval rather than following the next state change.
    if (!success) {
        _isSyncing = false;
        return;
    }
    UserDataManager* records = UserDataManager::Instance();
    // An absent or empty cloud copy falls through to the upload. Local 300 against cloud 420 stops
    // here; 300 against 300 uploads.
    if (cloudData && !cloudData->empty() && records && _userData->PlayTime() < records->ParsePlayTimeEncrypted(std::span<const std::uint8_t>(*cloudData))) {
        // The cloud has played longer: an automatic sync never replaces local records.
        _isSyncing = false;
        _lastSuccessSyncTime = Now();
        return;
    }
    hearth::Ref<CloudSyncManager> self(this);
    Upload([self](bool saved) {
        CloudSyncManager* manager = self.Get();
        if (!manager) return;
        manager->_isSyncing = false;
        if (saved) manager->_lastSuccessSyncTime = Now();
    });
}

// Reports through completion even when a manager is missing, because the callers clear _isSyncing
// there.
void CloudSyncManager::Upload(std::function<void(bool)> completion) {
    UserDataManager* records = UserDataManager::Instance();
    CloudSaveGameManager* cloud = CloudSaveGameManager::Instance();
    if (!records || !cloud) {
        completion(false);
        return;
    }
    cloud->Save(records->SaveToBytesEncrypted(), std::chrono::seconds(_userData->PlayTime()), std::nullopt,
                std::move(completion));
}

void CloudSyncManager::ManualSync() {
    if (!_userData || !IsSignedIn() || _isSyncing) return;
    const SyncPopups& popups = Popups();
    if (!popups.ShowYesNo) {
        hearth::Log::Error("CloudSyncManager: no yes/no popup to ask with; the manual sync does not run");
        return;
    }
    _isSyncing = true;
    hearth::Ref<CloudSyncManager> self(this);
    auto onNo = [self] {
        if (CloudSyncManager* manager = self.Get()) manager->_isSyncing = false;
    };
    auto onYes = [self] {
        CloudSyncManager* manager = self.Get();
        if (!manager) return;
        if (const auto& wait = Popups().ShowWait) {
            // Called through a copy, since a popup that installs other hooks would destroy the
            // stored function while it runs.
            auto show = wait;
            show();
        }
        CloudSaveGameManager::Instance()->Load([self](bool success, std::optional<std::vector<std::uint8_t>> data) {
            if (CloudSyncManager* m = self.Get()) m->HandleManualLoaded(success, std::move(data));
        });
    };
    auto ask = popups.ShowYesNo;  // the popup may install other hooks
    ask(std::string(SYNC_TITLE), std::string(SYNC_INFO), "No", "Yes", onNo, onYes);
}

void CloudSyncManager::HandleManualLoaded(bool success, std::optional<std::vector<std::uint8_t>> cloudData) {
    if (!success) {
        _isSyncing = false;
        CloseWait();
        return;
    }
    UserDataManager* records = UserDataManager::Instance();
    if (cloudData && !cloudData->empty() && records && _userData->PlayTime() < records->ParsePlayTimeEncrypted(std::span<const std::uint8_t>(*cloudData))) {
        // The level flow hears of the import (UserDataManager::OnImported) and goes home.
        const bool imported = records->LoadFromBytesEncrypted(std::span<const std::uint8_t>(*cloudData));
        _isSyncing = false;
        // A cloud copy that the import refused left the local records as they were: that is
        // no successful sync.
        if (imported) {
            _lastSuccessSyncTime = Now();
        } else {
            hearth::Log::Error("CloudSyncManager: the cloud copy could not be imported; the local records stay");
        }
        CloseWait();
        return;
    }
    hearth::Ref<CloudSyncManager> self(this);
    Upload([self](bool saved) {
        CloudSyncManager* manager = self.Get();
        if (!manager) return;
        manager->_isSyncing = false;
        if (saved) manager->_lastSuccessSyncTime = Now();
        manager->CloseWait();
    });
}

void CloudSyncManager::CloseWait() {
    if (const auto& close = Popups().CloseWait) {
        auto call = close;
        call();
    }
}

// --- Sync button ---

void CloudSyncButton::OnCreated() {
    _button = hearth::Ref<hearth::Button>(GetComponent<hearth::Button>());
    if (!_button) hearth::Log::Warning("CloudSyncButton: no Button on " + GetSceneObject()->GetName());
}

void CloudSyncButton::OnEnabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Add(this, &CloudSyncButton::HandleButtonClick);
    Refresh(true);
}

void CloudSyncButton::OnDisabled() {
    if (hearth::Button* button = _button.Get()) button->OnClick.Remove(this, &CloudSyncButton::HandleButtonClick);
}

void CloudSyncButton::OnUpdate() { Refresh(false); }

void CloudSyncButton::Refresh(bool force) {
    CloudSyncManager* sync = CloudSyncManager::HasInstance(false) ? CloudSyncManager::Instance() : nullptr;
    const bool on = GameServices::Get().IsAuthenticated() && !(sync && sync->IsSyncing());
    // force covers the first enable while signed out: on and _isOn are both false then, and
    // without it the off sprite and colour would not be applied.
    if (on == _isOn && !force) return;
    _isOn = on;
    if (hearth::Image* icon = _icon.Get()) {
        icon->SetSprite(on ? _onSprite : _offSprite);
        icon->SetColor(on ? _onColor : _offColor);
    }
}

void CloudSyncButton::HandleButtonClick() {
    // _isOn dates from the last Refresh, so ManualSync checks the sign-in and the running sync
    // again.
    if (!_isOn) return;
    if (CloudSyncManager* sync = CloudSyncManager::Instance()) sync->ManualSync();
}

}  // namespace chimney
