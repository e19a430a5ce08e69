#include "app/PlaygroundDemo.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ModelExtras.h"
#include "app/PlaygroundCharacter.h"
#include "app/WinterLook.h"
#include "engine/Application.h"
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
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Model.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/UiSystem.h"
#include "services/LocalizeManager.h"
#include "toolbox/physics/AutoLineRenderer.h"
#include "toolbox/physics/ObjectFractured.h"
#include "toolbox/physics/RopeBasic.h"
#include "toolbox/physics/RopeSetup.h"
#include "toolbox/physics/RopeSetup2D.h"
#include "toolbox/physics/SoftbodyBasic.h"
#include "toolbox/physics/TrajectorySimulation.h"
#include "ui/CameraRigs.h"

namespace chimney::app {

using namespace hearth;

namespace {

constexpr int ROPE_LINKS = 9;
constexpr float ROPE_RADIUS = 0.11f;

MaterialPtr YardLit(uint32_t rgb, float smoothness = 0.2f) {
    auto m = std::make_shared<Material>("Standard");
    m->SetColor(Rgb(rgb));
    m->SetFloat("_Glossiness", smoothness);
    return m;
}

MaterialPtr YardGlowing(uint32_t rgb, uint32_t glow) {
    MaterialPtr m = YardLit(rgb, 0.5f);
    m->SetColor(Material::ID_EMISSION_COLOR, Rgb(glow));
    return m;
}

// A drawn box with a static collider of the same size, its centre at `center`.
SceneObject* YardBox(const char* name, const Vector3& center, const Vector3& size, const MaterialPtr& material) {
    SceneObject* o = CreatePrimitive(PrimitiveType::Cube, name);
    o->GetTransform()->SetPosition(center);
    o->GetTransform()->SetLocalScale(size);
    o->GetComponent<MeshRenderer>()->SetSharedMaterial(material);
    o->AddComponent<BoxCollider>();
    return o;
}

// A drawn shape under `parent` (no collider): the look of a body.
SceneObject* YardLook(PrimitiveType type, Transform* parent, const Vector3& scale, const MaterialPtr& material,
                  const Vector3& at = Vector3(0)) {
    SceneObject* o = CreatePrimitive(type, "Look");
    o->GetTransform()->SetParent(parent, false);
    o->GetTransform()->SetLocalPosition(at);
    o->GetTransform()->SetLocalScale(scale);
    o->GetComponent<MeshRenderer>()->SetSharedMaterial(material);
    return o;
}


}  // namespace

// Runs the yard: keeps the lantern swinging and the jelly wobbling, aims the trajectory
// preview where the pointer is, and blows the snowman and the gift apart on a click (a second
// click puts them back together). A line every few seconds tells a headless run where it is.
class PlaygroundDirector final : public Behaviour {
    HEARTH_COMPONENT(PlaygroundDirector)

public:
    Ref<Rigidbody> Lantern;
    Ref<SoftbodyBasic> Jelly;
    Ref<TrajectorySimulation> Preview;
    Ref<Camera> View;
    std::vector<Ref<ObjectFractured>> Fractured;
    Ref<Label> Hint;
    Vector3 Launch{0};
    float GroundY = 0;

    bool IsBlownApart() const { return _apart; }

protected:
    // The hint in the player's language, again whenever the language or the tables change
    // (the player's record is read after the yard is built).
    void OnEnabled() override { LocalizeManager::OnChanged.Add(this, &PlaygroundDirector::ShowHint); }
    void OnDisabled() override { LocalizeManager::OnChanged.Remove(this, &PlaygroundDirector::ShowHint); }
    void ShowHint() {
        if (Label* label = Hint.Get())
            label->SetText(LocalizeManager::Translate("Aim with the mouse; click to blow the snowman apart and click again to put it back"));
    }

    void OnStart() override {
        ShowHint();
        if (Rigidbody* lantern = Lantern.Get()) lantern->AddForce(Vector3(4.5f, 0, 0), ForceMode::VelocityChange);
        // A heavy heart: the springs of all its bodies pull on it, and it holds them firmly.
        if (SoftbodyBasic* jelly = Jelly.Get(); jelly && jelly->Center()) jelly->Center()->SetMass(3);
    }

    void OnFixedUpdate() override {
        if (Rigidbody* lantern = Lantern.Get()) {
            _calm = glm::length(lantern->Velocity()) < 0.3f ? _calm + Time::FixedDeltaTime() : 0;
            if (_calm > 1.5f) {
                lantern->AddForce(Vector3(_push, 0, 0), ForceMode::VelocityChange);
                _push = -_push;
                _calm = 0;
            }
        }
        // A poke now and then: the jelly hops and wobbles as it lands.
        _sincePoke += Time::FixedDeltaTime();
        if (_sincePoke > 3.2f) {
            _sincePoke = 0;
            if (SoftbodyBasic* jelly = Jelly.Get(); jelly && jelly->Center())
                jelly->Center()->AddForce(Vector3(0, 2.6f, 0), ForceMode::VelocityChange);
        }
    }

    void OnUpdate() override {
        Aim();
        if (Input::GetMouseButtonDown(0)) Toggle();
        _sinceReport += Time::DeltaTime();
        if (_sinceReport < 5) return;
        if (SoftbodyBasic* jelly = Jelly.Get(); jelly && jelly->Center()) {
            const Vector3 c = jelly->Center()->GetTransform()->Position();
            Log::Info(Format("Playground: jelly centre at ({0:F2}, {1:F2}, {2:F2})", c.x, c.y, c.z));
        }
        _sinceReport = 0;
        if (Rigidbody* lantern = Lantern.Get()) {
            const Vector3 p = lantern->GetTransform()->Position();
            Log::Info(Format("Playground: lantern at ({0:F2}, {1:F2}, {2:F2}), speed {3:F2}; snowman {4}", p.x, p.y, p.z,
                             glm::length(lantern->Velocity()), _apart ? "apart" : "standing"));
        }
    }

private:
    // The preview flies at 45 degrees toward the ground under the pointer (the throw that lands
    // there on flat ground), bouncing off the walls and the snow.
    void Aim() {
        TrajectorySimulation* preview = Preview.Get();
        Camera* camera = View.Get();
        if (!preview || !camera) return;
        const Ray ray = camera->ScreenPointToRay(Input::MousePosition());
        Vector3 target = Launch + Vector3(6, 0, 3);
        if (ray.direction.y < -0.01f) target = ray.origin + ray.direction * ((GroundY - ray.origin.y) / ray.direction.y);
        Vector3 flat = target - Launch;
        flat.y = 0;
        const float range = std::clamp(glm::length(flat), 1.0f, 15.0f);  // the yard is about 18 across
        const Vector3 ahead = glm::length(flat) > 1e-3f ? flat / glm::length(flat) : Vector3(1, 0, 0);
        const float speed = std::sqrt(std::fabs(Physics::Gravity().y) * range);
        preview->Simulate(Launch, ahead + Vector3(0, 1, 0), speed, 1, ForceMode::VelocityChange);
    }

    void Toggle() {
        _apart = !_apart;
        for (const auto& ref : Fractured)
            if (ObjectFractured* f = ref.Get()) {
                if (_apart) f->Init();
                else f->ResetAll();
            }
        Log::Info(_apart ? "Playground: the snowman is blown apart" : "Playground: the snowman is put back together");
    }

    float _calm = 0;
    float _push = -3.5f;
    float _sincePoke = 0;
    float _sinceReport = 0;
    bool _apart = false;
};

// Clicks through scripted input, as a player would, to blow the snowman apart and put it back:
// in a 12-second round, at 1 s and at 7.5 s, where the pointer is. The pointer itself (which
// the trajectory preview follows) is moved by the character area's script, whose drag (2 to
// 4.5 s) and tap (6 s) these clicks keep clear of.
class PlaygroundAutoPilot final : public Behaviour {
    HEARTH_COMPONENT(PlaygroundAutoPilot)

protected:
    void OnUpdate() override {
        if (!_input) _input = &ScriptedInput::Install();
        if (_pressed) {
            _input->Release();
            _pressed = false;
        }
        const float before = std::fmod(_time, ROUND);
        _time += Time::DeltaTime();
        const float now = std::fmod(_time, ROUND);
        for (float click : {1.0f, 7.5f})
            if (before < click && now >= click) {
                const Vector3 at = Input::MousePosition();
                _input->Press(Vector2(at.x, at.y));
                _pressed = true;
            }
    }

private:
    static constexpr float ROUND = 12;
    ScriptedInput* _input = nullptr;  // owned by the input system
    float _time = 0;
    bool _pressed = false;
};

namespace {

// The post with its arm, the rope under the arm's end and the lantern on the rope's last link.
Rigidbody* BuildRopeAndLantern(const PlaygroundLayout& yard) {
    const MaterialPtr wood = YardLit(0x6B4A32, 0.15f);
    const Vector3 foot = yard.postFoot;
    const float height = 4.6f;
    YardBox("Post", foot + Vector3(0, height / 2, 0), Vector3(0.28f, height, 0.28f), wood);
    const float armLength = 1.9f;
    YardBox("PostArm", foot + Vector3(armLength / 2 - 0.14f, height - 0.14f, 0), Vector3(armLength, 0.2f, 0.2f), wood);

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
    const MaterialPtr cord = YardLit(0x9C7B55, 0.1f);
    Rigidbody* last = anchor;
    for (Transform* link : ropeObject->GetTransform()->Children()) {
        YardLook(PrimitiveType::Sphere, link, Vector3(2 * ROPE_RADIUS * 0.55f), cord);
        last = link->GetSceneObject()->GetComponent<Rigidbody>();
        last->SetAngularDrag(0.4f);
    }
    ropeObject->AddComponent<RopeBasic>();
    // The cord: a line through the links.
    auto* line = ropeObject->AddComponent<AutoLineRenderer>();
    line->GetChilds();
    line->Line()->SetWidth(0.07f, 0.07f);
    line->Line()->SetSharedMaterial(cord);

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
    const MaterialPtr iron = YardLit(0x2B2F3A, 0.6f);
    YardLook(PrimitiveType::Cube, lantern->GetTransform(), Vector3(0.3f, 0.34f, 0.3f), YardGlowing(0xFFE2A0, 0xFFB347));
    YardLook(PrimitiveType::Cube, lantern->GetTransform(), Vector3(0.4f, 0.07f, 0.4f), iron, Vector3(0, 0.2f, 0));
    YardLook(PrimitiveType::Cube, lantern->GetTransform(), Vector3(0.36f, 0.05f, 0.36f), iron, Vector3(0, -0.19f, 0));
    return body;
}

}  // namespace

namespace {

// The jelly snowball: a low sphere whose vertices follow bodies sprung to its centre.
SoftbodyBasic* BuildJelly(const PlaygroundLayout& yard) {
    SceneObject* ball = SceneObject::Create("JellySnowball");
    ball->SetActive(false);  // its settings are given before the jelly is made
    ball->GetTransform()->SetPosition(yard.snowball + Vector3(0, 1.2f, 0));
    ball->AddComponent<MeshFilter>()->SetSharedMesh(CreatePrimitiveMesh(PrimitiveType::Sphere, 9));
    ball->AddComponent<MeshRenderer>()->SetSharedMaterial(YardLit(0xDDEBFF, 0.7f));
    ball->GetTransform()->SetLocalScale(Vector3(1.3f));
    auto* jelly = ball->AddComponent<SoftbodyBasic>();
    jelly->SetMass(0.2f);
    jelly->SetRadius(0.08f);
    jelly->SetSpring(40);
    jelly->SetDamper(0.4f);
    ball->SetActive(true);
    return jelly;
}

// A fractured model standing at `at`: every piece gets its box (from the model) and a body,
// kinematic until the explosion lets it go.
ObjectFractured* BuildFractured(const std::filesystem::path& models, const char* name, const Vector3& at, float force) {
    SceneObject* source = LoadModel((models / (std::string(name) + ".glb")).string());
    if (!source) {
        Log::Error(Format("Playground: the model {0} is missing; the yard has no {0}", name));
        return nullptr;
    }
    SceneObject* o = Instantiate(*source);
    o->GetTransform()->SetPosition(at);
    for (ModelNode* node : o->GetComponentsInChildren<ModelNode>(true)) {
        auto extras = nlohmann::json::parse(node->Extras(), nullptr, false);
        const auto role = extras.is_object() ? extras.find("role") : extras.end();
        if (role == extras.end() || !role->is_string() || role->get<std::string>() != "piece") continue;
        SceneObject* piece = node->GetSceneObject();
        auto* box = piece->AddComponent<BoxCollider>();
        if (auto collider = extras.find("collider"); collider != extras.end())
            if (auto size = ExtrasVector(*collider, "size")) box->SetSize(*size);
        auto* body = piece->AddComponent<Rigidbody>();
        body->SetMass(0.4f);
        body->SetKinematic(true);
    }
    auto* fractured = o->AddComponent<ObjectFractured>();
    fractured->SetForce(force);
    fractured->SetRadius(4);
    fractured->SetUpwardsModifier(0.6f);
    fractured->SetRelativePosition(Vector3(0, 0.6f, 0));
    return fractured;
}

// A rope of the 2D world in the top corner: its links move in x and y only, drawn like the
// other rope, with a little weight at its end.
void Build2DRope(const PlaygroundLayout& yard) {
    const Vector3 top(yard.halfWidth - 1.2f, 6.4f, yard.backZ - 1.5f);
    SceneObject* hook = SceneObject::Create("RopeHook2D");
    hook->GetTransform()->SetPosition(top);
    auto* anchor = hook->AddComponent<Rigidbody2D>();
    anchor->SetBodyType(RigidbodyType2D::Kinematic);
    const MaterialPtr iron = YardLit(0x2B2F3A, 0.6f);
    YardLook(PrimitiveType::Cube, hook->GetTransform(), Vector3(0.9f, 0.12f, 0.12f), iron, Vector3(0, 0.08f, 0));

    SceneObject* ropeObject = SceneObject::Create("Rope2D");
    ropeObject->GetTransform()->SetPosition(top - Vector3(0, 0.16f, 0));
    auto* rope = ropeObject->AddComponent<RopeSetup2D>();
    rope->SetAnchor(anchor);
    rope->SetCount(10);
    rope->SetRadius(0.08f);
    rope->SetFrequency(8);
    rope->SetDampingRatio(0.3f);
    rope->Apply();
    const MaterialPtr red = YardLit(0xC8202E, 0.3f), white = YardLit(0xF4F4F4, 0.3f);
    int i = 0;
    Rigidbody2D* last = anchor;
    for (Transform* link : ropeObject->GetTransform()->Children()) {
        YardLook(PrimitiveType::Sphere, link, Vector3(0.15f), i++ % 2 ? red : white);
        last = link->GetSceneObject()->GetComponent<Rigidbody2D>();
    }
    ropeObject->AddComponent<RopeBasic2D>();
    // The weight: a gift-red box hinged under the last link, pushed once so the rope swings.
    SceneObject* weight = SceneObject::Create("Weight2D");
    weight->GetTransform()->SetPosition(last->GetTransform()->Position() - Vector3(0, 0.25f, 0));
    weight->AddComponent<BoxCollider2D>()->SetSize(Vector2(0.3f, 0.3f));
    auto* body = weight->AddComponent<Rigidbody2D>();
    body->SetMass(0.6f);
    auto* hinge = weight->AddComponent<HingeJoint2D>();
    hinge->SetAnchor(Vector2(0, 0.17f));
    hinge->SetConnectedBody(last);
    YardLook(PrimitiveType::Cube, weight->GetTransform(), Vector3(0.3f), YardLit(0x1F8A4C, 0.5f));
    body->SetVelocity(Vector2(3.5f, 0));
}

}  // namespace

void BuildPlaygroundDemo(const std::filesystem::path& assetsDir, bool autoplay) {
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
    const MaterialPtr snow = YardLit(0xF1F5FF, 0.35f);
    const MaterialPtr wall = YardLit(0x8FA6D6, 0.1f);
    YardBox("Ground", Vector3(0, yard.groundY - 0.5f, yard.backZ - 30), Vector3(2 * yard.halfWidth + 30, 1, 64), snow);
    YardBox("BackWall", Vector3(0, 1.1f, yard.backZ + 0.3f), Vector3(2 * yard.halfWidth + 0.6f, 2.2f, 0.6f), wall);
    YardBox("LeftWall", Vector3(-yard.halfWidth - 0.3f, 0.7f, yard.backZ - 4.5f), Vector3(0.6f, 1.4f, 9), wall);
    YardBox("RightWall", Vector3(yard.halfWidth + 0.3f, 0.7f, yard.backZ - 4.5f), Vector3(0.6f, 1.4f, 9), wall);

    Rigidbody* lantern = BuildRopeAndLantern(yard);
    SoftbodyBasic* jelly = BuildJelly(yard);
    const std::filesystem::path models = assetsDir / "models";
    ObjectFractured* snowman = BuildFractured(models, "SnowmanFractured", yard.snowman, 2.2f);
    ObjectFractured* gift = BuildFractured(models, "GiftFractured", yard.snowman + Vector3(-1.9f, 0, -0.6f), 1.0f);
    Build2DRope(yard);

    // The trajectory preview: a sphere probe that bounces, drawn as a thin golden line.
    SceneObject* aim = SceneObject::Create("TrajectoryPreview");
    auto* preview = aim->AddComponent<TrajectorySimulation>();
    preview->SetType(TrajectorySimulation::EType::Sphere);
    preview->SetRadius(0.15f);
    preview->SetAllowBouncing(true);
    preview->SetSegmentCount(48);
    preview->SetSegmentScale(0.6f);
    preview->Line()->SetWidth(0.09f, 0.05f);
    preview->Line()->SetColors(Color(1, 0.85f, 0.4f, 1), Color(1, 0.6f, 0.2f, 0.6f));
    SceneObject* launcher = CreatePrimitive(PrimitiveType::Sphere, "Launcher");
    launcher->GetTransform()->SetPosition(yard.launch);
    launcher->GetTransform()->SetLocalScale(Vector3(0.3f));
    launcher->GetComponent<MeshRenderer>()->SetSharedMaterial(YardGlowing(0xFFD58A, 0xFFB347));

    SceneObject* canvas = CreateCanvas("Playground HUD", {1280, 720}, 0.5f, 10);
    Label* hint = OverlayText(canvas, "Hint", {0.5f, 0}, {0, 30}, {1200, 44}, 22, TextAnchor::LowerCenter);
    Place(hint->GetSceneObject(), {0, 0}, {1, 0}, {0, 24}, {-80, 70}, {0.5f, 0});
    hint->SetColor(Color(1, 1, 1, 0.8f));

    auto* director = SceneObject::Create("Playground")->AddComponent<PlaygroundDirector>();
    director->Lantern = lantern;
    director->Jelly = jelly;
    director->Preview = preview;
    director->View = camera;
    if (snowman) director->Fractured.emplace_back(snowman);
    if (gift) director->Fractured.emplace_back(gift);
    director->Launch = yard.launch;
    director->GroundY = yard.groundY;
    director->Hint = hint;
    if (autoplay) SceneObject::Create("PlaygroundAutoPilot")->AddComponent<PlaygroundAutoPilot>();
    CreateSnow(camera->GetTransform());
    // The areas other files add stand here, one call each, given `yard`.
    AddCharacterArea(yard, *camera, autoplay);
    Log::Info("Playground demo: a rope and lantern, a jelly snowball, a bouncing aim and a snowman to blow apart");
}

}  // namespace chimney::app
