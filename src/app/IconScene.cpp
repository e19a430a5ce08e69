#include "app/IconScene.h"

#include <cmath>

#include "app/WinterLook.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"

namespace chimney::app {

using namespace hearth;

void BuildIconView(const std::filesystem::path& assetsDir) {
    ApplyWinterNight();
    Camera* camera = CreateMainCamera();
    CreateMoonlight();
    const std::filesystem::path models = assetsDir / "models";
    // The gift Santa throws, seen from a little above and to the side so its lid and ribbon
    // read even at 48 pixels.
    SceneObject* gift = LoadModel((models / "Gift0.glb").string());
    if (!gift) return;
    SceneObject* shown = Instantiate(*gift);
    shown->GetTransform()->SetEulerAngles(Vector3(0, -12, 0));
    // Framed by its bounds: the camera looks down at the gift's middle from above one corner,
    // far enough that the whole box fills most of the square.
    Bounds bounds;
    bool any = false;
    for (MeshRenderer* r : shown->GetComponentsInChildren<MeshRenderer>(true)) {
        const Bounds b = r->WorldBounds();
        if (!any) bounds = b;
        else bounds.Encapsulate(b);
        any = true;
    }
    const Vector3 centre = any ? bounds.center : Vector3(0, 0.5f, 0);
    const float radius = any ? glm::length(bounds.extents) : 0.8f;
    const float distance = radius / std::sin(glm::radians(camera->FieldOfView() * 0.5f)) * 1.0f;
    Transform* view = camera->GetSceneObject()->GetTransform();
    view->SetPosition(centre + glm::normalize(Vector3(-0.55f, 0.62f, -0.85f)) * distance);
    view->LookAt(centre);
}

}  // namespace chimney::app
