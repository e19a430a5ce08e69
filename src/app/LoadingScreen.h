#pragma once
// The loading scene ("LoadingScene"): the night sky, the game's title, a progress bar and its
// percentage, driven by the LoadingScene component while the next scene loads behind it.
// And the start scene's preparation: the models and sounds the street needs, read and decoded
// on worker threads and turned into templates on the main thread a few per frame.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "audio/GameSounds.h"
#include "engine/SceneObject.h"
#include "engine/SceneLoading.h"

namespace chimney::app {

inline constexpr const char* LOADING_SCENE = "LoadingScene";

// Registers the loading scene's builder.
void RegisterLoadingScene();

// What the start scene's preparation made, for its builder to take.
struct StartAssets {
    std::map<std::string, hearth::SceneObject*> models;  // templates by file name (no extension)
    std::optional<GameSounds> sounds;
    // The template of that model, taken out (a later build prepares its own); null when the
    // preparation did not make it.
    hearth::SceneObject* TakeModel(const std::string& name);
};

// Adds the start scene's steps: one per model file in assetsDir/models (with `models`), one
// for the sounds. Templates an earlier, cancelled preparation left in `into` are destroyed.
void AddStartPreparation(hearth::ScenePreparation& preparation, const std::filesystem::path& assetsDir,
                         const std::shared_ptr<StartAssets>& into, bool models = true);

}  // namespace chimney::app
