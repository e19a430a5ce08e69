#include "app/PlaygroundDemo.h"

#include <cmath>
#include <string>

#include "app/PlaygroundCharacter.h"
#include "app/WinterLook.h"
#include "engine/Behaviour.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/UiSystem.h"
#include "services/LocalizeManager.h"
#include "toolbox/physics/RopeSetup.h"
#include "ui/CameraRigs.h"

namespace chimney::app {

using namespace hearth;

namespace {

constexpr int ROPE_LINKS = 9;
constexpr float ROPE_RADIUS = 0.11f;


MaterialPtr Lit(uint32_t rgb, float smoothness = 0.2f) {
    auto m = std::make_shared<Material>("Standard");
    m->SetColor(Rgb(rgb));
    m->SetFloat("_Glossiness", smoothness);
    return m;
}

MaterialPtr Glowing(uint32_t rgb, uint32_t glow) {
    MaterialPtr m = Lit(rgb, 0.5f);
    m->SetColor(Material::ID_EMISSION_COLOR, Rgb(glow));
    return m;
}

// A drawn box with a static collider of the same size, its centre at `center`.
SceneObject* StaticBox(const char* name, const Vector3& center, const Vector3& size, const MaterialPtr& material) {
    SceneObject* o = CreatePrimitive(PrimitiveType::Cube, name);
    o->GetTransform()->SetPosition(center);
    o->GetTransform()->SetLocalScale(size);
    o->GetComponent<MeshRenderer>()->SetSharedMaterial(material);
    o->AddComponent<BoxCollider>();
    return o;
}

// A drawn shape under `parent` (no collider): the look of a body.
SceneObject* Look(PrimitiveType type, Transform* parent, const Vector3& scale, const MaterialPtr& material,
                  const Vector3& at = Vector3(0)) {
    SceneObject* o = CreatePrimitive(type, "Look");
    o->GetTransform()->SetParent(parent, false);
    o->GetTransform()->SetLocalPosition(at);
    o->GetTransform()->SetLocalScale(scale);
    o->GetComponent<MeshRenderer>()->SetSharedMaterial(material);
    return o;
}

Label* HudText(SceneObject* canvas, const char* name, Vector2 anchor, Vector2 position, Vector2 size, float fontSize,
               TextAnchor align) {
    SceneObject* o = CreateUiObject(name, canvas);
    Place(o, anchor, anchor, position, size, anchor);
    auto* label = o->AddComponent<Label>();
    label->SetFontSize(fontSize);
    label->SetAlignment(align);
    label->SetShadow({0, 0, 0, 0.55f}, {1.5f, -1.5f});
    return label;
}

}  // namespace

// Keeps the lantern swinging: a push when it has (nearly) come to rest, and a line every few
// seconds so a headless run tells where it is.
class PlaygroundDirector final : public Behaviour {
    HEARTH_COMPONENT(PlaygroundDirector)

public:
    Ref<Rigidbody> Lantern;
    Ref<Label> Hint;

protected:
    void OnStart() override {
        if (Label* label = Hint.Get())
            label->SetText(LocalizeManager::Translate("Aim with the mouse; click to blow the snowman apart and click again to put it back"));
        if (Rigidbody* lantern = Lantern.Get()) lantern->AddForce(Vector3(4.5f, 0, 0), ForceMode::VelocityChange);
    }

    void OnFixedUpdate() override {
        Rigidbody* lantern = Lantern.Get();
        if (!lantern) return;
        _calm = glm::length(lantern->Velocity()) < 0.3f ? _calm + Time::FixedDeltaTime() : 0;
        if (_calm > 1.5f) {
            lantern->AddForce(Vector3(_push, 0, 0), ForceMode::VelocityChange);
            _push = -_push;
            _calm = 0;
        }
    }

    void OnUpdate() override {
        _sinceReport += Time::DeltaTime();
        if (_sinceReport < 5) return;
        _sinceReport = 0;
        if (Rigidbody* lantern = Lantern.Get()) {
            const Vector3 p = lantern->GetTransform()->Position();
            Log::Info(Format("Playground: lantern at ({0:F2}, {1:F2}, {2:F2}), speed {3:F2}", p.x, p.y, p.z,
                             glm::length(lantern->Velocity())));
        }
    }

private:
    float _calm = 0;
    float _push = -3.5f;
    float _sinceReport = 0;
};

namespace {

// The post with its arm, the rope under the arm's end and the lantern on the rope's last link.
Rigidbody* BuildRopeAndLantern(const PlaygroundLayout& yard) {
    const MaterialPtr wood = Lit(0x6B4A32, 0.15f);
    const Vector3 foot = yard.postFoot;
    const float height = 4.6f;
    StaticBox("Post", foot + Vector3(0, height / 2, 0), Vector3(0.28f, height, 0.28f), wood);
    const float armLength = 1.9f;
    StaticBox("PostArm", foot + Vector3(armLength / 2 - 0.14f, height - 0.14f, 0), Vector3(armLength, 0.2f, 0.2f), wood);

    // The rope hangs from a fixed body at the arm's end.
    const Vector3 hook = foot + Vector3(armLength - 0.35f, height - 0.3f, 0);
    SceneObject* anchorObject = SceneObject::Create("RopeHook");
    anchorObject->GetTransform()->SetPosition(hook);
    auto* anchor = anchorObject->AddComponent<Rigidbody>();
    anchor->SetKinematic(true);

    SceneObject* ropeObject = SceneObject::Create("Rope");
    ropeObject->GetTransform()->SetPosition(hook - Vector3(0, 2 * ROPE_RADIUS, 0));
    auto* rope = ropeObject->AddComponent<RopeSetup>();
    rope->SetAnchor(anchor);
    rope->SetCount(ROPE_LINKS);
    rope->SetRadius(ROPE_RADIUS);
    rope->SetMass(0.15f);
    rope->SetSpring(60);
    rope->SetDamper(0.5f);
    rope->Apply();
    const MaterialPtr cord = Lit(0x9C7B55, 0.1f);
    Rigidbody* last = anchor;
    for (Transform* link : ropeObject->GetTransform()->Children()) {
        Look(PrimitiveType::Sphere, link, Vector3(2 * ROPE_RADIUS * 0.8f), cord);
        if (auto* body = link->GetSceneObject()->GetComponent<Rigidbody>()) {
            body->SetAngularDrag(0.4f);
            last = body;
        }
    }

    // The lantern: a glowing box under a dark cap, hinged and sprung to the last link.
    const Vector3 lastAt = last->GetTransform()->Position();
    SceneObject* lantern = SceneObject::Create("Lantern");
    lantern->GetTransform()->SetPosition(lastAt - Vector3(0, ROPE_RADIUS + 0.25f, 0));
    auto* box = lantern->AddComponent<BoxCollider>();
    box->SetSize(Vector3(0.32f, 0.42f, 0.32f));
    auto* body = lantern->AddComponent<Rigidbody>();
    body->SetMass(1.2f);
    body->SetAngularDrag(0.4f);
    auto* hinge = lantern->AddComponent<HingeJoint>();
    hinge->SetAnchor(Vector3(0, 0.25f, 0));
    hinge->SetAxis(Vector3(0, 0, 1));
    hinge->SetEnablePreprocessing(false);
    hinge->SetConnectedBody(last);
    const MaterialPtr iron = Lit(0x2B2F3A, 0.6f);
    Look(PrimitiveType::Cube, lantern->GetTransform(), Vector3(0.3f, 0.34f, 0.3f), Glowing(0xFFE2A0, 0xFFB347));
    Look(PrimitiveType::Cube, lantern->GetTransform(), Vector3(0.4f, 0.07f, 0.4f), iron, Vector3(0, 0.2f, 0));
    Look(PrimitiveType::Cube, lantern->GetTransform(), Vector3(0.36f, 0.05f, 0.36f), iron, Vector3(0, -0.19f, 0));
    return body;
}

}  // namespace

void BuildPlaygroundDemo(const std::filesystem::path& /*assetsDir*/, bool autoplay) {
    ApplyWinterNight();
    Camera* camera = CreateMainCamera();
    camera->GetTransform()->SetPosition(Vector3(0, 3.6f, -12.5f));
    camera->GetTransform()->SetEulerAngles(Vector3(9, 0, 0));
    // The whole yard across the screen on narrow screens too (portrait steps back); wide ones
    // keep this view. The area is the yard's width at the depth of its middle.
    SceneObject* middle = SceneObject::Create("Yard Middle");
    middle->GetTransform()->SetPosition(Vector3(0, 0, 2));
    auto* fit = camera->GetSceneObject()->AddComponent<AutoCameraFitArea>();
    fit->_target = middle->GetTransform();
    fit->_followX = false;
    fit->_offset = Vector3(0, 3.6f, -12.5f);
    fit->_areaMin = Vector2(-9.2f, -0.4f);
    fit->_areaMax = Vector2(9.2f, 3.4f);
    fit->_margin = 0;
    CreateMoonlight();

    const PlaygroundLayout yard;
    // The snowy ground (reaching far toward the camera, which a portrait screen steps back to),
    // the wall at the back and the two at the sides the trajectory bounces off.
    const MaterialPtr snow = Lit(0xF1F5FF, 0.35f);
    const MaterialPtr wall = Lit(0x8FA6D6, 0.1f);
    StaticBox("Ground", Vector3(0, yard.groundY - 0.5f, yard.backZ - 30), Vector3(2 * yard.halfWidth + 30, 1, 64), snow);
    StaticBox("BackWall", Vector3(0, 1.1f, yard.backZ + 0.3f), Vector3(2 * yard.halfWidth + 0.6f, 2.2f, 0.6f), wall);
    StaticBox("LeftWall", Vector3(-yard.halfWidth - 0.3f, 0.7f, yard.backZ - 4.5f), Vector3(0.6f, 1.4f, 9), wall);
    StaticBox("RightWall", Vector3(yard.halfWidth + 0.3f, 0.7f, yard.backZ - 4.5f), Vector3(0.6f, 1.4f, 9), wall);

    Rigidbody* lantern = BuildRopeAndLantern(yard);

    SceneObject* canvas = CreateCanvas("Playground HUD", {1280, 720}, 0.5f, 10);
    Label* hint = HudText(canvas, "Hint", {0.5f, 0}, {0, 30}, {1200, 44}, 22, TextAnchor::LowerCenter);
    Place(hint->GetSceneObject(), {0, 0}, {1, 0}, {0, 24}, {-80, 70}, {0.5f, 0});
    hint->SetColor(Color(1, 1, 1, 0.8f));

    auto* director = SceneObject::Create("Playground")->AddComponent<PlaygroundDirector>();
    director->Lantern = lantern;
    director->Hint = hint;
    CreateSnow(camera->GetTransform());
    // The areas other files add stand here, one call each, given `yard`.
    AddCharacterArea(yard, *camera, autoplay);
    Log::Info("Playground demo: a rope and lantern, a jelly snowball, a bouncing aim and a snowman to blow apart");
}

}  // namespace chimney::app
