#include "app/IconScene.h"

#include <algorithm>
#include <cmath>

#include "app/WinterLook.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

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

bool RoundIconCorners(const std::string& path) {
    std::shared_ptr<Texture2D> picture = Texture2D::Load(path, false);
    if (!picture) {
        Log::Error("The icon " + path + " could not be read to round its corners");
        return false;
    }
    const int w = picture->Width(), h = picture->Height();
    const float half = static_cast<float>(std::min(w, h)) * 0.5f;
    const float radius = half * 0.4f;
    std::vector<Color32> pixels = picture->GetPixels32();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance outside the rounded square, from the pixel's centre.
            const float dx = std::max(std::abs(static_cast<float>(x) + 0.5f - static_cast<float>(w) * 0.5f) - (half - radius), 0.0f);
            const float dy = std::max(std::abs(static_cast<float>(y) + 0.5f - static_cast<float>(h) * 0.5f) - (half - radius), 0.0f);
            const float outside = std::sqrt(dx * dx + dy * dy) - radius;
            const float cover = std::clamp(0.5f - outside, 0.0f, 1.0f);
            Color32& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            p.a = static_cast<uint8_t>(std::lround(p.a * cover));
        }
    }
    picture->SetPixels32(std::move(pixels));
    if (!picture->WritePNG(path)) {
        Log::Error("The icon " + path + " could not be written with its rounded corners");
        return false;
    }
    return true;
}

}  // namespace chimney::app
