#include "app/StartScene.h"

#include "app/AnimationShowcase.h"
#include "app/DemoPlayer.h"
#include "app/ForestDemo.h"
#include "app/HillsDemo.h"
#include "app/PlaygroundDemo.h"
#include "app/IconScene.h"
#include "app/StreetScene.h"
#include "app/InterfaceDemo.h"
#include "app/LoadingScreen.h"
#include "audio/AudioManager.h"
#include "audio/GameSounds.h"
#include "audio/VibrateManager.h"
#include "core/DefaultConfig.h"
#include "core/HelperInitializeOrder.h"
#include "engine/SceneLoading.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "game/MainGameManager.h"
#include "game/Particles.h"
#include "level/LevelFlowScene.h"
#include "level/LevelUserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/UserDataRegistry.h"
#include "services/PlayerServicesScene.h"
#include "app/SignInScreens.h"
#include "persistence/cloud/CloudSaveGameManager.h"
#include "persistence/cloud/CloudSyncManager.h"
#include "services/social/SocialManager.h"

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
    HelperInitializeOrder::Bind<ParticleManager>();
    HelperInitializeOrder::Bind<SocialManager>();
    HelperInitializeOrder::Bind<CloudSaveGameManager>();
    HelperInitializeOrder::Bind<CloudSyncManager>();
}

void RegisterScenes(const std::filesystem::path& assetsDir, const GamePlayOptions& play, const std::string& demo) {
    // The models and sounds are read and decoded before the scene is built: on worker threads
    // behind the loading screen, or at once for a direct load.
    auto preloaded = std::make_shared<StartAssets>();
    hearth::SceneManager::RegisterPreparer(START_SCENE, [assetsDir, demo, preloaded](hearth::ScenePreparation& p) {
        AddStartPreparation(p, assetsDir, preloaded, demo.empty());
    });
    RegisterLoadingScene();
    hearth::SceneManager::Register(START_SCENE, [assetsDir, play, demo, preloaded] {
        // Scene order is hook order: the global settings first, then the start-up order,
        // which finds the managers below with their scene data already set.
        hearth::SceneObject::Create("DefaultConfig")->AddComponent<DefaultConfig>();
        hearth::SceneObject::Create("HelperInitializeOrder")->AddComponent<HelperInitializeOrder>();
        AddLevelFlowSceneData(assetsDir);
        AddPlayerServicesSceneData(assetsDir);
        InstallSignInPopups();
        GameSounds sounds = preloaded->sounds ? std::move(*preloaded->sounds) : LoadGameSounds(assetsDir / "sounds");
        preloaded->sounds.reset();
        auto* audio = hearth::SceneObject::Create("AudioManager")->AddComponent<AudioManager>();
        audio->SetMusicClips(sounds.music);
        audio->SetSoundClips(sounds.sounds);
        if (demo.empty()) {
            AddGameWorld(assetsDir, play, sounds, preloaded.get());
        } else if (demo == "icon") {
            BuildIconView(assetsDir);  // a still picture: nothing plays
        } else if (demo == "hills") {
            BuildHillsDemo(assetsDir, play.autoplay);  // a ride of its own: no level flow behind it
        } else if (demo == "forest") {
            BuildForestDemo(assetsDir);  // an island of its own: no level flow behind it
        } else if (demo == "playground") {
            BuildPlaygroundDemo(assetsDir, play.autoplay);  // a yard of its own: no level flow behind it
        } else {
            // A showcase: the demo player drives the level flow behind it.
            hearth::SceneObject::Create("Demo")->AddComponent<DemoPlayer>();
            if (demo == "street") BuildStreetView(assetsDir, true);  // the camera orbits by mouse
            if (demo == "anim") {
                BuildStreetView(assetsDir);
                BuildAnimationShowcase();
            }
            if (demo == "ui") {
                BuildStreetView(assetsDir);
                AddInterfaceDemo();
            }
        }
        // Templates the build did not ask for are not left behind.
        for (auto& [name, t] : preloaded->models)
            if (hearth::IsAlive(t)) hearth::DestroyImmediate(t);
        preloaded->models.clear();
    });
}

}  // namespace chimney::app
