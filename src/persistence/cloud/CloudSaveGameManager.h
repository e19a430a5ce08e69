#pragma once
// Reads and writes the one saved game that holds the player's records, through the
// game-services plugin. Each operation keeps one pending callback (a newer request replaces
// it) and answers it once: false (and no data) when not signed in, at once, or when the
// service answers a failure status, which is logged.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/MonoSingleton.h"
#include "platform/gameservices/GameServices.h"

namespace chimney {

class CloudSaveGameManager final : public MonoSingleton<CloudSaveGameManager> {
    HEARTH_COMPONENT(CloudSaveGameManager)
public:
    using SaveDone = std::function<void(bool success)>;
    using LoadDone = std::function<void(bool success, std::optional<std::vector<std::uint8_t>> data)>;

    std::string _saveName = "SaveGame";
    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_saveName", _saveName);
    }

    // `image`: the PNG bytes of a cover image, or none.
    void Save(std::vector<std::uint8_t> data, std::chrono::seconds playTime,
              std::optional<std::vector<std::uint8_t>> image, SaveDone callback);
    void Load(LoadDone callback);

    void SaveCallback(bool success);
    void LoadCallback(bool success, std::optional<std::vector<std::uint8_t>> data);

    // "Saved game at " and the local date and time now.
    static std::string Description();

protected:
    void OnDestroyed() override;

private:
    void HandleOpenedForSave(SavedGameRequestStatus status, const SavedGameMetadata& metadata);
    void HandleSaved(SavedGameRequestStatus status, const SavedGameMetadata& metadata);
    void HandleOpenedForLoad(SavedGameRequestStatus status, const SavedGameMetadata& metadata);
    void HandleLoaded(SavedGameRequestStatus status, std::vector<std::uint8_t> data);

    std::optional<std::vector<std::uint8_t>> _data;
    std::chrono::seconds _playTime{0};
    std::optional<std::vector<std::uint8_t>> _image;
    std::function<void(bool)> _saveCallback;
    LoadDone _loadCallback;
};

}  // namespace chimney
