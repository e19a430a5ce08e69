#include "app/HillsDemo.h"

#include <algorithm>
#include <cmath>
#include <string>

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
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/UiSystem.h"
#include "services/LocalizeManager.h"
#include "toolbox/terrain2d/TerrainGenerator2D.h"
#include "toolbox/terrain2d/TerrainItemGenerator2D.h"

namespace chimney::app {

using namespace hearth;

namespace {

constexpr float SLED_RADIUS = 0.45f;
constexpr float PUSH = 16.0f;        // units/s² while the throttle is held
constexpr float TOP_SPEED = 22.0f;   // the push stops adding beyond it
constexpr float PICKUP_REACH = 1.1f;
constexpr float CAMERA_DISTANCE = 24.0f;
constexpr int GIFT_POINTS = 10;
constexpr float FRONT_Z = -3.5f;  // the terrain's front face; the sled rides at z 0
constexpr float TOP_DEPTH = 40.0f;
// Items stand where the terrain answers (the middle of its depth): this brings them to z.
Vector3 AtDepth(float z, float y = 0) { return Vector3(0, y, z - (FRONT_Z + TOP_DEPTH / 2)); }


MaterialPtr Lit(uint32_t rgb, float smoothness = 0.2f) {
    auto m = std::make_shared<Material>("Standard");
    m->SetColor(Rgb(rgb));
    m->SetFloat("_Glossiness", smoothness);
    return m;
}

// Rolling snowy hills that go on for ever: a gentle start, then rises and falls between 0 and
// 9 units high, with one stretch tilted downhill (a corner piece on each side of it).
TerrainData2D HillsData() {
    TerrainData2D d;
    TerrainRule2D start;
    start.MinHeight = 0;
    start.MaxHeight = 1.5f;
    start.MinIncreaseHeight = start.MinDecreaseHeight = 0.2f;
    start.MaxIncreaseHeight = start.MaxDecreaseHeight = 0.8f;
    start.MinDistance = 5;
    start.MaxDistance = 7;
    start.SmoothDistance = 0.25f;
    start.RuleLength = 40;
    TerrainRule2D slope = start;
    slope.RuleLength = 30;
    slope.Angle = -6;
    TerrainRule2D hills;
    hills.Length = TerrainRule2D::ELength::Infinite;
    hills.MinHeight = -2;
    hills.MaxHeight = 7;
    hills.MinIncreaseHeight = 0.5f;
    hills.MaxIncreaseHeight = 2.5f;
    hills.MinDecreaseHeight = 0.5f;
    hills.MaxDecreaseHeight = 3.0f;
    hills.MinDistance = 5;
    hills.MaxDistance = 9;
    hills.SmoothDistance = 0.25f;
    d.Rules = {start, slope, hills};
    d.FrontMaterial = Lit(0x8FA6D6, 0.05f);
    d.TopMaterial = Lit(0xF1F5FF, 0.35f);
    d.DetailMaterial = Lit(0xFFFFFF, 0.6f);
    d.FrontPlaneHeight = 40;
    d.TopPlaneWidth = TOP_DEPTH;  // a snow field reaching far back, under the pines
    d.DetailPlaneHeight = 0.25f;
    d.DetailVertexOffset = Vector3(0, 0.02f, -0.02f);
    d.Origin = Vector3(0, 0, FRONT_Z);
    return d;
}


}  // namespace

// The ride: the sled's throttle, pickups and bumps, the camera and the counters.
class HillsRide final : public Behaviour {
    HEARTH_COMPONENT(HillsRide)

public:
    Ref<Rigidbody> Body;
    Ref<SceneObject> Visual;
    Ref<TerrainGenerator2D> Terrain;
    Ref<TerrainItemGenerator2D> Gifts, Snowmen;
    Ref<Camera> View;
    Ref<Label> ScoreLabel, DistanceLabel, HintLabel;
    float StartX = 0;

    static bool ThrottleHeld() {
        return Input::GetMouseButton(0) || Input::GetKey(KeyCode::Space) || Input::TouchCount() > 0;
    }
    int64_t Score() const { return _score; }
    float Distance() const { return _distance; }

protected:
    void OnStart() override {
        // The managers have their tables once the scene's creation hooks ran.
        if (Label* label = HintLabel.Get())
            label->SetText(LocalizeManager::Translate("Hold the mouse button or Space to push the sled (a finger on a touch screen)"));
    }

    void OnFixedUpdate() override {
        Rigidbody* body = Body.Get();
        if (!body) return;
        Vector3 v = body->Velocity();
        Vector3 p = body->GetTransform()->Position();
        Vector3 ground;
        float slope = 0;
        TerrainGenerator2D* terrain = Terrain.Get();
        const bool onTerrain = terrain && terrain->GetPositionAndAngle(p.x, ground, slope);
        // The push runs along the snow under the sled, so it climbs any hill the profile makes.
        if (ThrottleHeld() && v.x < TOP_SPEED)
            body->AddForce(Vector3(std::cos(slope), std::sin(slope), 0) * PUSH, ForceMode::Acceleration);
        // A fall through the snow (never expected) puts the sled back on it.
        if (onTerrain && p.y < ground.y - 3) {
            body->GetTransform()->SetPosition(Vector3(p.x, ground.y + 1, 0));
            body->SetVelocity(Vector3(std::max(v.x, 2.0f), 0, 0));
        }
    }

    void OnUpdate() override {
        Rigidbody* body = Body.Get();
        if (!body) return;
        const Vector3 p = body->GetTransform()->Position();
        _distance = std::max(_distance, p.x - StartX);
        Collect(p);
        // The sleigh sits on the ball, tilted to the slope under it.
        if (SceneObject* visual = Visual.Get()) {
            Vector3 ground;
            float slope = 0;
            if (TerrainGenerator2D* terrain = Terrain.Get(); terrain && terrain->GetPositionAndAngle(p.x + 0.3f, ground, slope)) {
                _tilt += (slope * 57.2957795f - _tilt) * std::min(1.0f, Time::DeltaTime() * 10);
            }
            visual->GetTransform()->SetPosition(p - Vector3(0, SLED_RADIUS, 0));
            visual->GetTransform()->SetRotation(Euler(0, 0, _tilt));
        }
        if (Camera* camera = View.Get()) {
            // The camera steps back on screens narrower than 16:9, so as much of the ride ahead
            // shows across them (and the fog steps back with it).
            const float aspect = Screen::Height() > 0 ? static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height()) : 16.0f / 9.0f;
            const float distance = std::max(CAMERA_DISTANCE, CAMERA_DISTANCE * (16.0f / 9.0f) / aspect * 0.62f);
            if (std::fabs(distance - _fogDistance) > 0.01f) {
                FollowCameraDistance(distance - CAMERA_DISTANCE);
                _fogDistance = distance;
            }
            const float lift = distance * 0.1228f + 0.25f;  // tan 7 degrees: the sled near the middle
            _cameraY += (p.y + lift - _cameraY) * std::min(1.0f, Time::DeltaTime() * 3);
            const float ahead = 5.5f * std::min(1.0f, aspect / (16.0f / 9.0f)) + 1.0f;
            camera->GetTransform()->SetPosition(Vector3(p.x + ahead, _cameraY, -distance));
        }
        // A line every 10 seconds of ride, so a headless run tells how it goes.
        _sinceReport += Time::DeltaTime();
        if (_sinceReport >= 10) {
            _sinceReport = 0;
            Log::Info(Format("Hills ride: {0:F0} m, score {1}, speed {2:F1}, at ({3:F1}, {4:F1})", _distance, _score,
                             body->Velocity().x, p.x, p.y));
        }
        // In the player's language, as the game's screens show their counters.
        if (Label* label = ScoreLabel.Get()) label->SetText(Format(LocalizeManager::TranslateQuietly("Score {0}"), _score));
        if (Label* label = DistanceLabel.Get())
            label->SetText(Format(LocalizeManager::TranslateQuietly("{0} m"), static_cast<int64_t>(_distance)));
    }

private:
    void Collect(const Vector3& p) {
        if (TerrainItemGenerator2D* gifts = Gifts.Get())
            for (const auto& item : gifts->Instances())
                if (SceneObject* o = item.Get(); o && o->IsActiveSelf() && Near(o, p)) {
                    _score += GIFT_POINTS;
                    o->SetActive(false);  // taken: hidden until its generator returns it behind the sled
                }
        if (TerrainItemGenerator2D* snowmen = Snowmen.Get())
            for (const auto& item : snowmen->Instances())
                if (SceneObject* o = item.Get(); o && o->IsActiveSelf() && Near(o, p)) {
                    o->SetActive(false);
                    if (Rigidbody* body = Body.Get()) {
                        Vector3 v = body->Velocity();
                        body->SetVelocity(Vector3(v.x * 0.35f, v.y + 2.5f, 0));
                    }
                    _score = std::max<int64_t>(0, _score - GIFT_POINTS);
                }
    }
    static bool Near(SceneObject* o, const Vector3& p) {
        const Vector3 at = o->GetTransform()->Position();
        return std::fabs(at.x - p.x) < PICKUP_REACH && std::fabs(at.y + 0.5f - p.y) < 1.6f;
    }

    int64_t _score = 0;
    float _distance = 0;
    float _tilt = 0;
    float _cameraY = 4;
    float _sinceReport = 0;
    float _fogDistance = CAMERA_DISTANCE;
};

// Holds the throttle on the flat and uphill, lets the sled run downhill, and lets go near the
// top speed: through scripted input, as a player's finger would.
class HillsAutoPilot final : public Behaviour {
    HEARTH_COMPONENT(HillsAutoPilot)

public:
    Ref<Rigidbody> Body;
    Ref<TerrainGenerator2D> Terrain;

protected:
    void OnUpdate() override {
        Rigidbody* body = Body.Get();
        TerrainGenerator2D* terrain = Terrain.Get();
        if (!body || !terrain) return;
        if (!_input) _input = &ScriptedInput::Install();
        const Vector3 p = body->GetTransform()->Position();
        Vector3 ground;
        float slope = 0;
        terrain->GetPositionAndAngle(p.x + 2, ground, slope);
        const float speed = body->Velocity().x;
        const bool hold = speed < 6 || (slope > -0.05f && speed < 16);
        if (hold && !_holding) _input->Press(Vector2(640, 360));
        if (!hold && _holding) _input->Release();
        _holding = hold;
    }

private:
    ScriptedInput* _input = nullptr;  // owned by the input system
    bool _holding = false;
};

void BuildHillsDemo(const std::filesystem::path& assetsDir, bool autoplay) {
    ApplyWinterNight();
    Camera* camera = CreateMainCamera();
    CreateMoonlight();

    const std::filesystem::path models = assetsDir / "models";
    auto model = [&](const char* name) { return LoadModel((models / (std::string(name) + ".glb")).string()); };

    // The sled: a ball that rolls on the terrain's colliders (kept in the street's plane), with
    // Santa's sleigh drawn on it.
    SceneObject* sled = SceneObject::Create("Sled");
    sled->GetTransform()->SetPosition(Vector3(6, 4, 0));
    sled->AddComponent<SphereCollider>()->SetRadius(SLED_RADIUS);
    auto* body = sled->AddComponent<Rigidbody>();
    body->SetMass(1);
    body->SetAngularDrag(0.3f);
    body->SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                         RigidbodyConstraints::FreezeRotationY);
    SceneObject* visual = SceneObject::Create("SledLook");
    if (SceneObject* sleigh = model("Sleigh")) {
        SceneObject* o = Instantiate(*sleigh);
        o->GetTransform()->SetParent(visual->GetTransform(), false);
        o->GetTransform()->SetLocalScale(Vector3(0.8f));
    }
    if (SceneObject* santa = model("Santa")) {
        SceneObject* o = Instantiate(*santa);
        o->GetTransform()->SetParent(visual->GetTransform(), false);
        o->GetTransform()->SetLocalPosition(Vector3(0, 0.35f, 0));
        o->GetTransform()->SetLocalScale(Vector3(0.8f));
    }

    // The terrain follows the sled; its settings are given before its creation hook runs.
    SceneObject* ground = SceneObject::Create("Hills");
    ground->SetActive(false);
    auto* terrain = ground->AddComponent<TerrainGenerator2D>();
    terrain->SetTarget(sled);
    terrain->SetDistances(90, 40);
    ground->SetActive(true);
    terrain->Init(HillsData());

    auto items = [&](const char* name, const char* templateName, float minGap, float maxGap, Vector3 offset,
                     bool tilt) {
        SceneObject* o = SceneObject::Create(name);
        o->SetActive(false);
        auto* generator = o->AddComponent<TerrainItemGenerator2D>();
        generator->SetTerrain(terrain);
        generator->SetTarget(sled);
        generator->SetContainer(o);
        generator->SetDistances(80, 30);
        generator->SetOffsets(-20, offset);
        generator->SetMinDistance(minGap);
        generator->SetMaxDistance(maxGap);
        generator->SetAdaptTerrainAngle(tilt);
        if (SceneObject* t = model(templateName)) generator->AddPrefab(t);
        o->SetActive(true);
        return generator;
    };
    TerrainItemGenerator2D* gifts = items("Gifts", "Gift0", 6, 14, AtDepth(0, 0.35f), true);
    if (SceneObject* t = model("Gift1")) gifts->AddPrefab(t);
    if (SceneObject* t = model("Gift2")) gifts->AddPrefab(t);
    TerrainItemGenerator2D* snowmen = items("Snowmen", "Snowman", 25, 45, AtDepth(0, -0.1f), false);
    items("Pines", "Pine", 2.5f, 7, AtDepth(5, -0.2f), false);
    items("FarPines", "Pine", 1.5f, 4, AtDepth(14, -0.6f), false);

    SceneObject* canvas = CreateCanvas("Hills HUD", {1280, 720}, 0.5f, 10);
    Label* score = OverlayText(canvas, "Score", {0, 1}, {36, -28}, {420, 60}, 40, TextAnchor::UpperLeft);
    Label* distance = OverlayText(canvas, "Distance", {1, 1}, {-36, -28}, {420, 60}, 40, TextAnchor::UpperRight);
    Label* hint = OverlayText(canvas, "Hint", {0.5f, 0}, {0, 30}, {1200, 44}, 22, TextAnchor::LowerCenter);
    // Across the screen's width (inset), wrapping onto a second line where it is narrow.
    Place(hint->GetSceneObject(), {0, 0}, {1, 0}, {0, 24}, {-80, 70}, {0.5f, 0});
    hint->SetColor(Color(1, 1, 1, 0.8f));

    auto* ride = SceneObject::Create("Ride")->AddComponent<HillsRide>();
    ride->Body = body;
    ride->Visual = visual;
    ride->Terrain = terrain;
    ride->Gifts = gifts;
    ride->Snowmen = snowmen;
    ride->View = camera;
    ride->ScoreLabel = score;
    ride->DistanceLabel = distance;
    ride->HintLabel = hint;
    ride->StartX = sled->GetTransform()->Position().x;
    CreateSnow(sled->GetTransform());
    if (autoplay) {
        auto* pilot = SceneObject::Create("AutoPilot")->AddComponent<HillsAutoPilot>();
        pilot->Body = body;
        pilot->Terrain = terrain;
    }
    Log::Info("Hills demo: hold to push the sled over endless hills; gifts score, snowmen slow it down");
}

}  // namespace chimney::app
