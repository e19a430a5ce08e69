#include "app/StartScene.h"

#include "app/DemoPlayer.h"
#include "core/DefaultConfig.h"
#include "core/HelperInitializeOrder.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "level/LevelUserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/UserDataRegistry.h"

namespace chimney::app {

void BindStartupTable() {
    // Record classes of modules above persistence are bound here, explicitly: a static
    // library's self-registration is dropped by the linker when nothing else uses the file.
    UserDataRegistry::Bind<LevelUserData>();
    HelperInitializeOrder::Bind<UserDataManager>();
}

void RegisterScenes(const std::string& assetsDir, bool autoplay) {
    (void)assetsDir;
    hearth::SceneManager::Register(START_SCENE, [autoplay] {
        // Scene order is hook order: the global settings first, then the start-up order.
        hearth::SceneObject::Create("DefaultConfig")->AddComponent<DefaultConfig>();
        hearth::SceneObject::Create("HelperInitializeOrder")->AddComponent<HelperInitializeOrder>();
        // Until the gameplay exists the demo player shows the engine at work, windowed or not.
        (void)autoplay;
        hearth::SceneObject::Create("Demo")->AddComponent<DemoPlayer>();
    });
}

}  // namespace chimney::app
