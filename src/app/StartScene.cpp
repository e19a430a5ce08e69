#include "app/StartScene.h"

#include "app/AnimationShowcase.h"
#include "app/DemoPlayer.h"
#include "app/StreetScene.h"
#include "app/InterfaceDemo.h"
#include "audio/AudioManager.h"
#include "audio/GameSounds.h"
#include "audio/VibrateManager.h"
#include "core/DefaultConfig.h"
#include "core/HelperInitializeOrder.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "level/LevelFlowScene.h"
#include "level/LevelUserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/UserDataRegistry.h"
#include "services/PlayerServicesScene.h"

namespace chimney::app {

void BindStartupTable() {
    // Record classes of modules above persistence are bound here, explicitly: a static
    // library's self-registration is dropped by the linker when nothing else uses the file.
    UserDataRegistry::Bind<LevelUserData>();
    HelperInitializeOrder::Bind<UserDataManager>();
    BindLevelFlowRows();  // LevelManager, DifficultManager, AdvertiseManager
    BindPlayerServicesRows();
    HelperInitializeOrder::Bind<VibrateManager>();
    HelperInitializeOrder::Bind<AudioManager>();
}

void RegisterScenes(const std::filesystem::path& assetsDir) {
    hearth::SceneManager::Register(START_SCENE, [assetsDir] {
        // Scene order is hook order: the global settings first, then the start-up order,
        // which finds the managers below with their scene data already set.
        hearth::SceneObject::Create("DefaultConfig")->AddComponent<DefaultConfig>();
        hearth::SceneObject::Create("HelperInitializeOrder")->AddComponent<HelperInitializeOrder>();
        AddLevelFlowSceneData(assetsDir);
        AddPlayerServicesSceneData(assetsDir);
        GameSounds sounds = LoadGameSounds(assetsDir / "sounds");
        auto* audio = hearth::SceneObject::Create("AudioManager")->AddComponent<AudioManager>();
        audio->SetMusicClips(sounds.music);
        audio->SetSoundClips(sounds.sounds);
        // Until the gameplay exists the demo plays levels through the managers.
        hearth::SceneObject::Create("Demo")->AddComponent<DemoPlayer>();
        BuildStreetView(assetsDir);
        BuildAnimationShowcase();
        AddInterfaceDemo();
    });
}

}  // namespace chimney::app
