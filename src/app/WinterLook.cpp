#include "app/WinterLook.h"

#include <algorithm>
#include <cmath>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/UiSystem.h"

namespace chimney::app {

using namespace hearth;

Color Rgb(uint32_t rgb) {
    return Color(static_cast<float>((rgb >> 16) & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
                 static_cast<float>(rgb & 255) / 255.0f, 1.0f);
}

Label* OverlayText(SceneObject* canvas, const char* name, Vector2 anchor, Vector2 position, Vector2 size, float fontSize,
                   TextAnchor align) {
    SceneObject* o = CreateUiObject(name, canvas);
    Place(o, anchor, anchor, position, size, anchor);
    auto* label = o->AddComponent<Label>();
    label->SetFontSize(fontSize);
    label->SetAlignment(align);
    label->SetShadow({0, 0, 0, 0.55f}, {1.5f, -1.5f});
    return label;
}

namespace {


// Keeps an object at a fixed offset from a target on x only.
class FollowX final : public Behaviour {
    HEARTH_COMPONENT(FollowX)

public:
    Ref<Transform> target;
    // Only x is relative to the target; y and z are used as world coordinates.
    Vector3 offset{0};

protected:
    // Runs in the late update so that it reads the target's position after this frame's ordinary
    // updates have moved it.
    void OnLateUpdate() override {
        if (Transform* t = target.Get()) GetTransform()->SetPosition(Vector3(t->Position().x + offset.x, offset.y, offset.z));
    }
};

// A box of falling flakes: emitted from a box above the view, simulated in world space so the
// flakes stay where they fall while the box moves on.
void AddSnowLayer(Transform* follow, const char* name, Vector3 offset, Vector3 box, float rate, float size, float speed) {
    SceneObject* o = SceneObject::Create(name);
    // Kept inactive until every setting is in place, so the prewarmed system does not start from
    // default values.
    o->SetActive(false);
    o->GetTransform()->SetEulerAngles(Vector3(90, 0, 0));  // the shape's forward points down
    auto* snow = o->AddComponent<ParticleSystem>();
    snow->main.looping = true;
    snow->main.prewarm = true;
    snow->main.duration = 10;
    // At its average speed a flake falls 45 units in its lifetime: the near layer lives 45 / 3.2,
    // about 14 seconds, and sinks from 26 to about -19.
    snow->main.startLifetime = 45.0f / speed;
    snow->main.startSpeed = MinMaxCurve::Between(speed * 0.8f, speed * 1.2f);
    snow->main.startSize = MinMaxCurve::Between(size * 0.6f, size);
    snow->main.startColor = Color(0.95f, 0.97f, 1.0f, 0.9f);
    snow->main.simulationSpace = ParticleSimulationSpace::World;
    // Room for the steady number of live flakes, rate times lifetime, plus a margin: 90 * 45 / 3.2
    // gives 1265, and 50 more makes 1315.
    snow->main.maxParticles = static_cast<int>(rate * 45.0f / speed) + 50;
    snow->emission.rateOverTime = rate;
    snow->shape.shape = ParticleShapeType::Box;
    // Because of the 90 degree turn, the box's y extent lies along the world's z and its thin z
    // extent is vertical.
    snow->shape.scale = box;
    snow->shape.angle = 0;
    snow->noise.enabled = true;
    snow->noise.strength = 0.6f;
    snow->noise.frequency = 0.3f;
    auto* renderer = o->AddComponent<ParticleSystemRenderer>();
    renderer->SetSharedMaterial(ParticleSystemRenderer::DefaultMaterial(false));
    auto* follower = o->AddComponent<FollowX>();
    follower->target = follow;
    follower->offset = offset;
    o->SetActive(true);
}

}  // namespace

namespace {
constexpr float FOG_START = 70.0f, FOG_END = 230.0f, SHADOW_DISTANCE = 110.0f;
}  // namespace

void FollowCameraDistance(float extra) {
    RenderSettings& rs = RenderSettings::Get();
    extra = std::isfinite(extra) ? std::max(0.0f, extra) : 0.0f;
    rs.fogStartDistance = FOG_START + extra;
    rs.fogEndDistance = FOG_END + extra;
    rs.shadowDistance = SHADOW_DISTANCE + extra;
}

void ApplyWinterNight() {
    RenderSettings& rs = RenderSettings::Get();
    rs.skyTopColor = Rgb(0x0B1330);
    rs.skyHorizonColor = Rgb(0x2A3A6E);
    rs.skyGradientPower = 0.7f;
    rs.starDensity = 0.05f;
    rs.moonSize = 0.03f;
    rs.moonDirection = Vector3(-0.42f, 0.16f, 1.0f);
    rs.fog = true;
    rs.fogMode = FogMode::Linear;
    rs.fogColor = Rgb(0x2A3A6E);
    rs.fogStartDistance = FOG_START;
    rs.fogEndDistance = FOG_END;
    rs.ambientSkyColor = Color(0.36f, 0.42f, 0.62f);
    rs.ambientEquatorColor = Color(0.22f, 0.25f, 0.38f);
    rs.ambientGroundColor = Color(0.16f, 0.16f, 0.22f);
    rs.shadowDistance = SHADOW_DISTANCE;
}

Camera* CreateMainCamera() {
    SceneObject* object = SceneObject::Create("Main Camera");
    object->SetTag("MainCamera");
    auto* camera = object->AddComponent<Camera>();
    camera->SetFieldOfView(40.0f);
    camera->SetNearClipPlane(0.5f);
    camera->SetFarClipPlane(600.0f);
    camera->SetClearFlags(CameraClearFlags::Skybox);
    // Matches where StreetDriver puts the camera when its x is 0, so the view does not jump when
    // it takes over.
    object->GetTransform()->SetPosition(Vector3(14, 1, -58));
    object->GetTransform()->SetEulerAngles(Vector3(7, 0, 0));
    return camera;
}

void CreateMoonlight() {
    SceneObject* moon = SceneObject::Create("Moonlight");
    // These angles are set on their own; changing moonDirection in ApplyWinterNight does not turn
    // this light.
    moon->GetTransform()->SetEulerAngles(Vector3(35, 50, 0));
    auto* light = moon->AddComponent<Light>();
    light->SetColor(Color(0.78f, 0.85f, 1.0f));
    light->SetIntensity(0.85f);
    light->SetShadows(LightShadows::Soft);
    light->SetShadowStrength(0.55f);
}

void CreateSnow(Transform* follow) {
    // Near flakes are larger and faster; far ones fall slowly behind the houses.
    AddSnowLayer(follow, "Snow Near", Vector3(-10, 26, -30), Vector3(110, 30, 1), 90, 0.32f, 3.2f);
    // This box spans z -12 to 28, the near one -45 to -15, so the near flakes fall between the
    // camera and the houses.
    AddSnowLayer(follow, "Snow Far", Vector3(-20, 26, 8), Vector3(200, 40, 1), 140, 0.22f, 1.8f);
}

}  // namespace chimney::app
