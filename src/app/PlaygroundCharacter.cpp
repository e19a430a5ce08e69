#include "app/PlaygroundCharacter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/UiSystem.h"
#include "services/LocalizeComponents.h"
#include "toolbox/motion/IKHelpers.h"
#include "toolbox/pointer/Raycaster.h"
#include "toolbox/pointer/TouchDragger.h"
#include "toolbox/pointer/TransparentRaycaster.h"

namespace chimney::app {

using namespace hearth;

namespace {

MaterialPtr Paint(uint32_t rgb, float smoothness = 0.25f) {
    auto m = std::make_shared<Material>("Standard");
    m->SetColor(Color(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f));
    m->SetFloat("_Glossiness", smoothness);
    return m;
}

// A drawn shape under a bone (no collider).
SceneObject* Part(PrimitiveType type, Transform* bone, const Vector3& at, const Vector3& scale, const MaterialPtr& m,
                  const Quaternion& turn = IdentityRotation()) {
    SceneObject* o = CreatePrimitive(type, "Look");
    o->GetTransform()->SetParent(bone, false);
    o->GetTransform()->SetLocalPosition(at);
    o->GetTransform()->SetLocalRotation(turn);
    o->GetTransform()->SetLocalScale(scale);
    o->GetComponent<MeshRenderer>()->SetSharedMaterial(m);
    return o;
}

Transform* Bone(const char* name, Transform* parent, const Vector3& local) {
    SceneObject* o = SceneObject::Create(name);
    o->GetTransform()->SetParent(parent, false);
    o->GetTransform()->SetLocalPosition(local);
    return o->GetTransform();
}

Quaternion AboutX(float degrees) { return glm::angleAxis(glm::radians(degrees), Vector3(1, 0, 0)); }

// A looping swing about the bone's x axis: offset + amplitude × sin(2π (t + phase)), one second a
// step pair; `bend` keeps only the positive half (a knee folds one way).
void LegSwing(AnimationClip& clip, const std::string& path, float amplitude, float offset, float phase, bool bend = false) {
    std::vector<std::pair<float, Quaternion>> keys;
    constexpr int STEPS = 12;
    for (int i = 0; i <= STEPS; ++i) {
        const float u = static_cast<float>(i) / STEPS;
        float s = std::sin(glm::two_pi<float>() * (u + phase));
        if (bend) s = std::max(0.0f, s);
        keys.emplace_back(u, AboutX(offset + amplitude * s));
    }
    clip.AddRotationKeys(path, keys, Interpolation::Linear);
}

std::shared_ptr<AnimatorController> WalkerController() {
    auto walk = std::make_shared<AnimationClip>("Walk");
    walk->SetWrapMode(WrapMode::Loop);
    // Legs swing forward (negative about x) and back; knees fold while the leg swings through.
    LegSwing(*walk, "Hips/LeftUpperLeg", 24, 0, 0);
    LegSwing(*walk, "Hips/RightUpperLeg", 24, 0, 0.5f);
    LegSwing(*walk, "Hips/LeftUpperLeg/LeftLowerLeg", 38, 4, 0.75f, true);
    LegSwing(*walk, "Hips/RightUpperLeg/RightLowerLeg", 38, 4, 0.25f, true);
    LegSwing(*walk, "Hips/Spine/LeftUpperArm", 22, 0, 0.5f);
    LegSwing(*walk, "Hips/Spine/RightUpperArm", 22, 0, 0);
    auto controller = std::make_shared<AnimatorController>("Walker");
    AnimatorLayer& base = controller->AddLayer("Base");
    base.ikPass = true;
    base.AddState("Walk", walk);
    return controller;
}

// Bumps over a slope that climbs to the right: the ground's height at (x, z).
struct Slope {
    float x0 = 4.0f, x1 = 8.9f, z0 = 0.9f, z1 = 3.6f;
    float Height(float x, float z) const {
        const float t = std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f);
        return 0.02f + 0.75f * t + 0.09f * std::sin(x * 4.1f) * std::cos(z * 2.3f) + 0.06f * std::sin(x * 9.0f + 1.0f);
    }
};

// The slope as a drawn mesh and the same triangles as its collider.
SceneObject* BuildSlope(const Slope& s, float groundY) {
    constexpr int NX = 48, NZ = 18;
    std::vector<Vector3> vertices;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    for (int j = 0; j <= NZ; ++j)
        for (int i = 0; i <= NX; ++i) {
            const float x = s.x0 + (s.x1 - s.x0) * static_cast<float>(i) / NX;
            const float z = s.z0 + (s.z1 - s.z0) * static_cast<float>(j) / NZ;
            // The edges meet the yard's snow, so the slope rises out of it.
            const bool edge = i == 0 || j == 0 || j == NZ;
            vertices.emplace_back(x, groundY + (edge ? 0.0f : s.Height(x, z)), z);
            const float shade = 0.93f + 0.07f * std::sin(x * 7.0f + z * 3.0f);
            colors.emplace_back(0.93f * shade, 0.95f * shade, 1.0f, 1.0f);
        }
    for (int j = 0; j < NZ; ++j)
        for (int i = 0; i < NX; ++i) {
            const auto a = static_cast<uint32_t>(j * (NX + 1) + i), b = a + 1, c = a + NX + 1, d = c + 1;
            // Clockwise seen from above: front faces up in the left-handed frame.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(vertices);
    mesh->SetColors(colors);
    mesh->SetTriangles(indices);
    mesh->RecalculateNormals();
    SceneObject* o = SceneObject::Create("Bumpy Slope");
    o->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(Paint(0xEEF3FF, 0.3f));
    auto collision = std::make_shared<CollisionMesh>();
    collision->vertices = vertices;
    collision->indices = indices;
    o->AddComponent<MeshCollider>()->SetMesh(collision);
    return o;
}

// Walks the walker back and forth over the slope, its hips at the ground's height under it,
// and keeps the look target where the mouse points, in the walker's plane.
class WalkerDriver final : public Behaviour {
    HEARTH_COMPONENT(WalkerDriver)

public:
    Ref<Transform> LookTarget;
    Ref<Camera> View;
    float MinX = 4.6f, MaxX = 8.4f, Speed = 0.8f;

protected:
    void OnUpdate() override {
        Transform* t = GetTransform();
        Vector3 p = t->Position();
        p.x += _direction * Speed * Time::DeltaTime();
        if (p.x > MaxX) _direction = -1, p.x = MaxX;
        if (p.x < MinX) _direction = 1, p.x = MinX;
        // The hips ride a little below the ground's mean height under the two feet, so the
        // lower foot still reaches down.
        float ground = 0, found = 0;
        for (float dx : {-0.18f, 0.18f}) {
            RaycastHit hit;
            if (Physics::Raycast(Vector3(p.x + dx, p.y + 3, p.z), Vector3(0, -1, 0), &hit, 6, 1)) ground += hit.point.y, ++found;
        }
        if (found > 0) p.y = ground / found - 0.06f;
        t->SetPosition(p);
        t->SetRotation(Euler(0, _direction > 0 ? 90.0f : -90.0f, 0));
        if (Transform* look = LookTarget.Get())
            if (Camera* camera = View.Get()) {
                const Vector3 mouse = Input::MousePosition();
                const Ray ray = camera->ScreenPointToRay(mouse);
                if (std::abs(ray.direction.z) > 1e-4f) {
                    const float d = (p.z - ray.origin.z) / ray.direction.z;
                    if (d > 0) look->SetPosition(ray.GetPoint(d));
                }
            }
    }

private:
    float _direction = 1;
};

// A gift box the finger can drag along the plane it stands in, or tap to make it hop.
class DraggableGift final : public Behaviour, public IRaycastTarget {
    HEARTH_COMPONENT(DraggableGift)

public:
    Ref<Camera> View;
    Ref<TouchDragger> Fingers;
    float Floor = 0;

    void BeginDrag(Vector2 position) override {
        _planeZ = GetTransform()->Position().z;
        if (Rigidbody* body = GetComponent<Rigidbody>()) body->SetKinematic(true);
        // Held by the point the finger came down on: the gift then keeps up with the finger's
        // travel since, the threshold's pixels included.
        const TouchDragger* fingers = Fingers.Get();
        _grab = PointOnPlane(fingers ? fingers->BeginPosition() : position) - GetTransform()->Position();
        MoveTo(position);
        Log::Info(Format("Playground: drag of '{0}' begins", GetSceneObject()->GetName()));
    }
    void Dragging(Vector2 position, Vector2) override { MoveTo(position); }
    void EndDrag(Vector2 position, Vector2) override {
        MoveTo(position);
        if (Rigidbody* body = GetComponent<Rigidbody>()) {
            body->SetKinematic(false);
            body->SetVelocity(Vector3(0));
            body->WakeUp();
        }
        const Vector3 p = GetTransform()->Position();
        Log::Info(Format("Playground: '{0}' dropped at ({1:F2}, {2:F2}, {3:F2})", GetSceneObject()->GetName(), p.x, p.y, p.z));
    }
    void DoubleTouch(Vector2) override {
        if (Rigidbody* body = GetComponent<Rigidbody>()) {
            body->SetVelocity(Vector3(0, 5.5f, 0));
            body->SetAngularVelocity(Vector3(0, 6, 2));
        }
        Log::Info(Format("Playground: '{0}' hops", GetSceneObject()->GetName()));
    }

private:
    Vector3 PointOnPlane(Vector2 screen) const {
        Camera* camera = View.Get();
        if (!camera) camera = Camera::Main();
        if (!camera) return GetTransform()->Position();
        const Ray ray = camera->ScreenPointToRay(Vector3(screen, 0));
        if (std::abs(ray.direction.z) < 1e-4f) return GetTransform()->Position();
        const float d = (_planeZ - ray.origin.z) / ray.direction.z;
        return d > 0 ? ray.GetPoint(d) : GetTransform()->Position();
    }
    void MoveTo(Vector2 screen) {
        Vector3 p = PointOnPlane(screen) - _grab;
        p.y = std::max(p.y, Floor + 0.3f);  // never pushed into the snow
        p.z = _planeZ;
        if (Rigidbody* body = GetComponent<Rigidbody>()) body->MovePosition(p);
        else GetTransform()->SetPosition(p);
    }
    float _planeZ = 0;
    Vector3 _grab{0};
};

SceneObject* Gift(const char* name, const Vector3& at, uint32_t wrap, uint32_t ribbon, Camera& camera, float floor,
                  TouchDragger* fingers) {
    SceneObject* o = CreatePrimitive(PrimitiveType::Cube, name);
    o->GetTransform()->SetPosition(at);
    o->GetTransform()->SetLocalScale(Vector3(0.55f));
    o->GetComponent<MeshRenderer>()->SetSharedMaterial(Paint(wrap, 0.4f));
    o->AddComponent<BoxCollider>();
    o->AddComponent<Rigidbody>()->SetMass(0.5f);
    // Ribbons across the top and down the sides, a little proud of the box.
    const MaterialPtr r = Paint(ribbon, 0.6f);
    Part(PrimitiveType::Cube, o->GetTransform(), Vector3(0), Vector3(1.02f, 1.02f, 0.2f), r);
    Part(PrimitiveType::Cube, o->GetTransform(), Vector3(0), Vector3(0.2f, 1.02f, 1.02f), r);
    auto* drag = o->AddComponent<DraggableGift>();
    drag->View = &camera;
    drag->Fingers = fingers;
    drag->Floor = floor;
    return o;
}

// The headless (autoplay) player: sweeps the mouse, drags the first gift across, taps the
// second, then repeats, all through scripted input.
class CharacterAreaScript final : public Behaviour {
    HEARTH_COMPONENT(CharacterAreaScript)

public:
    Ref<Camera> View;
    Ref<Transform> DragGift, TapGift, Walker;

protected:
    void OnCreated() override { _input = &ScriptedInput::Install(); }
    void OnUpdate() override {
        Camera* camera = View.Get();
        if (!camera || !_input) return;
        _time += Time::DeltaTime();
        const float t = std::fmod(_time, 12.0f);
        auto screen = [&](const Vector3& world) {
            const Vector3 s = camera->WorldToScreenPoint(world);
            return Vector2(s.x, s.y);
        };
        if (Transform* gift = DragGift.Get(); gift && t >= 2.0f && t < 4.5f) {
            // A drag: down on the gift, across to the left in steps, up.
            if (_phase == 0) {
                _dragFrom = screen(gift->Position());
                _lastMove = _dragFrom;
                _input->MoveTo(_dragFrom);
                _input->Press(_dragFrom);
                _phase = 1;
            } else if (t < 4.0f) {
                _lastMove = _dragFrom + Vector2(-260.0f * (t - 2.0f) / 2.0f, 40.0f * (t - 2.0f) / 2.0f);
                _input->MoveTo(_lastMove);
            } else if (_phase == 1) {
                _input->Release();
                _phase = 2;
                // Where the finger lifts, on the gift's plane: where the gift is to come down.
                const Ray ray = camera->ScreenPointToRay(Vector3(_lastMove, 0));
                const float d = (gift->Position().z - ray.origin.z) / ray.direction.z;
                const Vector3 p = ray.GetPoint(d);
                Log::Info(Format("Playground: the finger lifts over ({0:F2}, {1:F2}, {2:F2})", p.x, p.y, p.z));
            }
            return;
        }
        if (Transform* gift = TapGift.Get(); gift && t >= 6.0f && _phase == 2) {
            const Vector2 at = screen(gift->Position());
            _input->MoveTo(at);
            _input->Press(at);
            _phase = 3;
            return;
        }
        if (_phase == 3) {
            _input->Release();
            _phase = 4;
            return;
        }
        if (t < 1.0f) _phase = 0;
        // Otherwise the mouse circles above the walker, and the head follows it.
        if (Transform* walker = Walker.Get()) {
            const Vector3 w = walker->Position() + Vector3(1.6f * std::cos(_time * 0.9f), 1.9f + 0.9f * std::sin(_time * 1.3f), 0);
            _input->MoveTo(screen(w));
        }
    }

private:
    ScriptedInput* _input = nullptr;
    float _time = 0;
    int _phase = 0;
    Vector2 _dragFrom{0}, _lastMove{0};
};

}  // namespace

SceneObject* CreateWalker() {
    SceneObject* root = SceneObject::Create("Walker");
    root->SetActive(false);
    Transform* r = root->GetTransform();
    // Bones, the character facing +z in its own frame: hips 0.95 up, ankles 0.1 up.
    Transform* hips = Bone("Hips", r, {0, 0.95f, 0});
    Transform* spine = Bone("Spine", hips, {0, 0.22f, 0});
    Transform* head = Bone("Head", spine, {0, 0.5f, 0});
    Transform* legL = Bone("LeftUpperLeg", hips, {-0.14f, -0.04f, 0});
    Transform* shinL = Bone("LeftLowerLeg", legL, {0, -0.41f, 0.03f});
    Transform* footL = Bone("LeftFoot", shinL, {0, -0.40f, -0.03f});
    Transform* legR = Bone("RightUpperLeg", hips, {0.14f, -0.04f, 0});
    Transform* shinR = Bone("RightLowerLeg", legR, {0, -0.41f, 0.03f});
    Transform* footR = Bone("RightFoot", shinR, {0, -0.40f, -0.03f});
    Transform* armL = Bone("LeftUpperArm", spine, {-0.3f, 0.32f, 0});
    Transform* armR = Bone("RightUpperArm", spine, {0.3f, 0.32f, 0});

    // The look: a red coat, white trim, dark boots, a round head with a bobbled hat.
    const MaterialPtr coat = Paint(0xD8343A), trim = Paint(0xF4F6FF, 0.4f), boots = Paint(0x3A2A24, 0.5f),
                      skin = Paint(0xF2C7A5, 0.3f), trousers = Paint(0x2F4A7A), eye = Paint(0x1A1A22, 0.7f);
    Part(PrimitiveType::Capsule, spine, {0, 0.12f, 0}, {0.5f, 0.3f, 0.38f}, coat);
    Part(PrimitiveType::Cylinder, hips, {0, 0.02f, 0}, {0.52f, 0.05f, 0.4f}, trim);
    Part(PrimitiveType::Sphere, head, {0, 0.1f, 0}, {0.36f, 0.36f, 0.36f}, skin);
    Part(PrimitiveType::Sphere, head, {-0.07f, 0.14f, 0.16f}, {0.05f, 0.06f, 0.04f}, eye);
    Part(PrimitiveType::Sphere, head, {0.07f, 0.14f, 0.16f}, {0.05f, 0.06f, 0.04f}, eye);
    Part(PrimitiveType::Sphere, head, {0, 0.08f, 0.19f}, {0.07f, 0.07f, 0.07f}, coat);  // a red nose
    Part(PrimitiveType::Cone, head, {0, 0.38f, -0.03f}, {0.34f, 0.36f, 0.34f}, coat, AboutX(-12));
    Part(PrimitiveType::Cylinder, head, {0, 0.25f, 0}, {0.38f, 0.035f, 0.38f}, trim);
    Part(PrimitiveType::Sphere, head, {0, 0.58f, -0.08f}, {0.11f, 0.11f, 0.11f}, trim);
    for (Transform* leg : {legL, legR}) Part(PrimitiveType::Capsule, leg, {0, -0.2f, 0.015f}, {0.16f, 0.21f, 0.16f}, trousers);
    for (Transform* shin : {shinL, shinR}) Part(PrimitiveType::Capsule, shin, {0, -0.2f, -0.015f}, {0.14f, 0.2f, 0.14f}, trousers);
    // Boots reach forward from the ankle down to the sole, 0.1 below it.
    for (Transform* foot : {footL, footR}) Part(PrimitiveType::Cube, foot, {0, -0.04f, 0.06f}, {0.15f, 0.12f, 0.3f}, boots);
    for (Transform* arm : {armL, armR}) {
        Part(PrimitiveType::Capsule, arm, {0, -0.2f, 0}, {0.13f, 0.2f, 0.13f}, coat);
        Part(PrimitiveType::Sphere, arm, {0, -0.42f, 0}, {0.12f, 0.12f, 0.12f}, trim);
    }

    auto* animator = root->AddComponent<Animator>();
    animator->SetController(WalkerController());
    auto* feet = root->AddComponent<IKFootRaycast>();
    feet->_offsetFromGround = 0.1f;  // the ankle stands this high over the sole
    feet->_findDistanceUp = 0.6f;
    feet->_findDistanceDown = 0.6f;
    auto* look = root->AddComponent<IKLookAtForward>();
    look->_angleMin = -70;
    look->_angleMax = 75;
    look->_weightSpeed = 2.5f;
    look->_lookAtLerpRatio = 0.15f;
    root->SetActive(true);
    return root;
}

void AddCharacterArea(const PlaygroundLayout& yard, Camera& camera, bool autoplay) {
    const Slope slope;
    BuildSlope(slope, yard.groundY);

    SceneObject* walker = CreateWalker();
    walker->GetTransform()->SetPosition(Vector3(6.0f, yard.groundY, yard.characterArea.z + 0.2f));
    SceneObject* lookTarget = SceneObject::Create("Walker Look Target");
    walker->GetComponent<IKLookAtForward>()->SetTarget(lookTarget->GetTransform());
    auto* driver = walker->AddComponent<WalkerDriver>();
    driver->LookTarget = lookTarget->GetTransform();
    driver->View = &camera;
    driver->MinX = slope.x0 + 0.6f;
    driver->MaxX = slope.x1 - 0.5f;

    // Gifts in front of the slope, to tap and drag.
    SceneObject* fingersObject = SceneObject::Create("Gift Fingers");
    auto* fingers = fingersObject->AddComponent<TouchDragger>();
    fingersObject->AddComponent<Raycaster>()->SetCamera(&camera);
    const float floor = yard.groundY;
    SceneObject* red = Gift("Gift Red", Vector3(2.7f, floor + 0.3f, 0.2f), 0xC8262E, 0xF2C84B, camera, floor, fingers);
    SceneObject* green = Gift("Gift Green", Vector3(3.6f, floor + 0.3f, 0.0f), 0x2E8B4A, 0xD8343A, camera, floor, fingers);
    Gift("Gift Blue", Vector3(1.6f, floor + 0.3f, 0.5f), 0x2F5FB8, 0xF4F6FF, camera, floor, fingers);

    // The wall between the camera and the walker's path, on a layer of its own.
    SceneObject* wall = CreatePrimitive(PrimitiveType::Cube, "Garden Wall");
    wall->SetLayer(PLAYGROUND_OCCLUDER_LAYER);
    wall->GetTransform()->SetPosition(Vector3(4.85f, yard.groundY + 1.1f, -0.9f));
    wall->GetTransform()->SetLocalScale(Vector3(1.1f, 2.2f, 0.3f));
    wall->GetComponent<MeshRenderer>()->SetSharedMaterial(Paint(0x9C6B4E, 0.15f));
    wall->AddComponent<BoxCollider>();
    // Faded, a ghost of the wall stays, so the player sees what they look through.
    wall->AddComponent<TransparentObject>()->_alpha = 0.28f;
    auto* see = camera.GetSceneObject()->AddComponent<TransparentRaycaster>();
    see->SetTargetTransform(walker->GetTransform()->Find("Hips/Spine"));
    see->_radius = 0.25f;
    see->_height = 0.6f;
    see->_layerMask = 1u << PLAYGROUND_OCCLUDER_LAYER;

    // What the area offers, at the top of the screen in the player's language.
    SceneObject* canvas = CreateCanvas("Character Area HUD", {1280, 720}, 0.5f, 11);
    SceneObject* hintObject = CreateUiObject("Character Area Hint", canvas);
    Place(hintObject, {0, 1}, {1, 1}, {0, -22}, {-80, 70}, {0.5f, 1});
    auto* hint = hintObject->AddComponent<Label>();
    hint->SetFontSize(22);
    hint->SetAlignment(TextAnchor::UpperCenter);
    hint->SetWrap(true);
    hint->SetShadow({0, 0, 0, 0.55f}, {1.5f, -1.5f});
    hint->SetColor(Color(1, 1, 1, 0.85f));
    // Follows the language, also when the tables arrive after this is built.
    auto* localized = hintObject->AddComponent<LocalizeText>();
    localized->_text = hint;
    localized->SetKey("Drag a gift or tap it to make it hop; the walker turns its head to the mouse");

    if (autoplay) {
        auto* script = SceneObject::Create("Character Area Script")->AddComponent<CharacterAreaScript>();
        script->View = &camera;
        script->DragGift = red->GetTransform();
        script->TapGift = green->GetTransform();
        script->Walker = walker->GetTransform();
    }
}

}  // namespace chimney::app
