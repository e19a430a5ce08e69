/*
 * Runs saving and loading as chains of asynchronous service calls: open the saved game, then
 * commit or read it, then answer the caller. Save parks the bytes, play time and image in members
 * because the commit happens later, in HandleOpenedForSave. Success and failure both end in
 * SaveCallback or LoadCallback, which take the pending callback out before calling it. Service
 * answers reach the manager through a Ref that is checked first, since the component may be
 * destroyed while a request is open.
 */
#include "persistence/cloud/CloudSaveGameManager.h"

#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Ref.h"

namespace chimney {

std::string CloudSaveGameManager::Description() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream out;
    try {
        out.imbue(std::locale(""));  // the user's own date and time form
    } catch (const std::runtime_error&) {
        // An environment naming a locale the system lacks: the classic form.
    }
    // %x and %X take the date and time forms of the stream's locale; under the classic one that is
    // month/day/two-digit year and a 24-hour clock.
    out << "Saved game at " << std::put_time(&local, "%x %X");
    return out.str();
}

void CloudSaveGameManager::Save(std::vector<std::uint8_t> data, std::chrono::seconds playTime,
                                std::optional<std::vector<std::uint8_t>> image, std::function<void(bool)> callback) {
    _saveCallback = std::move(callback);
    IGameServices& services = GameServices::Get();
    // When signed out, the callback runs before Save returns, so callers must set up their own
    // state before calling.
    if (!services.IsAuthenticated()) {
        _data.reset();
        _playTime = std::chrono::seconds{0};
        _image.reset();
        SaveCallback(false);
        return;
    }
    _data = std::move(data);
    _playTime = playTime;
    _image = std::move(image);
    hearth::Ref<CloudSaveGameManager> self(this);
    services.OpenWithAutomaticConflictResolution(
        _saveName, DataSource::ReadNetworkOnly, ConflictResolutionStrategy::UseLongestPlaytime,
        [self](SavedGameRequestStatus status, const SavedGameMetadata& metadata) {
            if (CloudSaveGameManager* manager = self.Get()) manager->HandleOpenedForSave(status, metadata);
        });
}

void CloudSaveGameManager::Load(LoadDone callback) {
    _loadCallback = std::move(callback);
    IGameServices& services = GameServices::Get();
    if (!services.IsAuthenticated()) {
        LoadCallback(false, std::nullopt);
        return;
    }
    hearth::Ref<CloudSaveGameManager> self(this);
    services.OpenWithAutomaticConflictResolution(
        _saveName, DataSource::ReadNetworkOnly, ConflictResolutionStrategy::UseLongestPlaytime,
        [self](SavedGameRequestStatus status, const SavedGameMetadata& metadata) {
            if (CloudSaveGameManager* manager = self.Get()) manager->HandleOpenedForLoad(status, metadata);
        });
}

// A callback already answered is empty by now, so these two calls reach just the operations still
// pending; they run before the base class teardown.
void CloudSaveGameManager::OnDestroyed() {
    // Whoever waits hears the end of the operation.
    SaveCallback(false);
    LoadCallback(false, std::nullopt);
    MonoSingleton::OnDestroyed();
}

void CloudSaveGameManager::SaveCallback(bool success) {
    _data.reset();
    _playTime = std::chrono::seconds{0};
    _image.reset();
    // The callback is moved out and the member emptied before the call: a callback that starts
    // another Save stores its own callback here, and clearing afterwards would wipe it. A second
    // SaveCallback finds nothing to call.
    auto callback = std::move(_saveCallback);
    _saveCallback = nullptr;
    if (callback) callback(success);
}

void CloudSaveGameManager::LoadCallback(bool success, std::optional<std::vector<std::uint8_t>> data) {
    auto callback = std::move(_loadCallback);
    _loadCallback = nullptr;
    if (callback) callback(success, std::move(data));
}

void CloudSaveGameManager::HandleOpenedForSave(SavedGameRequestStatus status, const SavedGameMetadata& metadata) {
    if (status != SavedGameRequestStatus::Success) {
        hearth::Log::Error("CloudSaveGameManager: opening the saved game to save failed: " + std::string(ToString(status)));
        SaveCallback(false);
        return;
    }
    SavedGameMetadataUpdate update;
    // The count is in whole seconds, so a play time of two minutes is sent as 120.
    update.PlayedTimeSeconds = _playTime.count();
    update.Description = Description();
    if (_image) update.CoverImagePng = *_image;
    hearth::Ref<CloudSaveGameManager> self(this);
    GameServices::Get().CommitUpdate(metadata, update, _data.value_or(std::vector<std::uint8_t>{}),
                                     [self](SavedGameRequestStatus s, const SavedGameMetadata& m) {
                                         if (CloudSaveGameManager* manager = self.Get()) manager->HandleSaved(s, m);
                                     });
}

void CloudSaveGameManager::HandleSaved(SavedGameRequestStatus status, const SavedGameMetadata&) {
    if (status == SavedGameRequestStatus::Success) {
        SaveCallback(true);
        return;
    }
    hearth::Log::Error("CloudSaveGameManager: saving the saved game failed: " + std::string(ToString(status)));
    SaveCallback(false);
}

void CloudSaveGameManager::HandleOpenedForLoad(SavedGameRequestStatus status, const SavedGameMetadata& metadata) {
    if (status != SavedGameRequestStatus::Success) {
        hearth::Log::Error("CloudSaveGameManager: opening the saved game to load failed: " + std::string(ToString(status)));
        LoadCallback(false, std::nullopt);
        return;
    }
    hearth::Ref<CloudSaveGameManager> self(this);
    // The bytes are taken by value and moved through HandleLoaded and LoadCallback towards the
    // caller, without a copy at those steps.
    GameServices::Get().ReadBinaryData(metadata, [self](SavedGameRequestStatus s, std::vector<std::uint8_t> data) {
        if (CloudSaveGameManager* manager = self.Get()) manager->HandleLoaded(s, std::move(data));
    });
}

void CloudSaveGameManager::HandleLoaded(SavedGameRequestStatus status, std::vector<std::uint8_t> data) {
    if (status == SavedGameRequestStatus::Success) {
        // A successful read of an empty save gives an optional holding an empty vector, while a
        // failure gives no vector at all; callers need to check both.
        LoadCallback(true, std::move(data));
        return;
    }
    hearth::Log::Error("CloudSaveGameManager: reading the saved game failed: " + std::string(ToString(status)));
    LoadCallback(false, std::nullopt);
}

}  // namespace chimney
