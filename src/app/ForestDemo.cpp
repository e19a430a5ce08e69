#include "app/ForestDemo.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/AnimationShowcase.h"
#include "app/WinterLook.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"
#include "engine/terrain/Terrain.h"
#include "engine/ui/Label.h"
#include "engine/ui/Placing.h"
#include "engine/ui/UiSystem.h"
#include "services/LocalizeManager.h"
#include "toolbox/terrain3d/TerrainGenerators.h"
#include "toolbox/terrain3d/TerrainNavMeshGenerators.h"

namespace chimney::app {

using namespace hearth;

namespace {

constexpr float ISLAND = 200.0f;      // across, units
constexpr float PEAK = 28.0f;         // the highest a hill may reach
constexpr int HEIGHTMAP = 257;
constexpr int REINDEER = 4;
constexpr float IDLE_BEFORE_WANDER = 4.0f;  // seconds an idle reindeer waits before its next point
constexpr float CLICK_HOLDS = 20.0f;        // seconds a click keeps the reindeer from wandering


// Snow on gentle ground, rock on steep slopes, ice on the shore and the frozen sea.
void PaintLayers(TerrainData& d) {
    d.SetTerrainLayers({TerrainLayer{"Snow", nullptr, Rgb(0xEEF3FF)}, TerrainLayer{"Rock", nullptr, Rgb(0x5E6A86)},
                        TerrainLayer{"Ice", nullptr, Rgb(0x9FB8E0)}});
    const int res = d.AlphamapResolution();
    AlphaMaps maps = d.GetAlphamaps(0, 0, res, res);
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) {
            const float nx = (static_cast<float>(x) + 0.5f) / static_cast<float>(res);
            const float nz = (static_cast<float>(z) + 0.5f) / static_cast<float>(res);
            const float h = d.GetInterpolatedHeight(nx, nz);
            const float steep = d.GetSteepness(nx, nz);
            const float rock = std::clamp((steep - 24.0f) / 12.0f, 0.0f, 1.0f);
            const float ice = std::clamp((1.2f - h) / 0.8f, 0.0f, 1.0f) * (1 - rock);
            maps.At(x, z, 0) = std::max(0.0f, 1 - rock - ice);
            maps.At(x, z, 1) = rock;
            maps.At(x, z, 2) = ice;
        }
    d.SetAlphamaps(0, 0, maps);
}

}  // namespace

// The reindeer: clicks on the ground send them there (spread around the point); idle ones
// wander to scripted points; V switches the view; the hint and the counter.
class ForestDirector final : public Behaviour {
    HEARTH_COMPONENT(ForestDirector)

public:
    std::vector<Ref<NavMeshAgent>> Agents;
    std::vector<Ref<Animator>> Legs;  // each reindeer's animator, by agent (its legs follow "Speed")
    Ref<Camera> View;
    Ref<Label> StatusLabel, HintLabel;
    std::vector<Vector3> Waypoints;  // on land

protected:
    void OnStart() override {
        if (Label* label = HintLabel.Get())
            label->SetText(LocalizeManager::Translate("Click the ground: the reindeer walk there. V switches the view"));
        _idle.assign(Agents.size(), 0.0f);
        _next.assign(Agents.size(), 0);
        for (size_t i = 0; i < _next.size(); ++i) _next[i] = static_cast<int>(i * 3);
    }

    void OnUpdate() override {
        const float dt = Time::DeltaTime();
        _sinceClick += dt;
        if (Input::GetKeyDown(KeyCode::V)) _follow = !_follow;
        if (Input::GetMouseButtonDown(0)) Click(Input::MousePosition());
        if (!_reachable && NavMesh::IsReady()) KeepReachableWaypoints();
        int walking = 0;
        static const int SPEED = Animator::StringToHash("Speed");
        for (size_t i = 0; i < Agents.size(); ++i) {
            NavMeshAgent* a = Agents[i].Get();
            if (!a) continue;
            if (Animator* legs = i < Legs.size() ? Legs[i].Get() : nullptr) {
                const Vector3 v = a->Velocity();
                legs->SetFloat(SPEED, std::sqrt(v.x * v.x + v.z * v.z));
            }
            if (a->HasPath() || a->PathPending()) {
                ++walking;
                _idle[i] = 0;
                continue;
            }
            _idle[i] += dt;
            if (_sinceClick > CLICK_HOLDS && _idle[i] > IDLE_BEFORE_WANDER && !Waypoints.empty() && NavMesh::IsReady()) {
                a->SetDestination(Waypoints[static_cast<size_t>(_next[i]) % Waypoints.size()]);
                _next[i] += 1;
                _idle[i] = 0;
            }
        }
        PlaceCamera(dt);
        // The counter's text is made again only when it changes (a frame makes no garbage).
        const int shown = NavMesh::IsReady() ? walking : -1;
        if (Label* label = StatusLabel.Get(); label && shown != _shown) {
            _shown = shown;
            label->SetText(shown < 0 ? LocalizeManager::TranslateQuietly("Baking the paths...")
                                     : Format(LocalizeManager::TranslateQuietly("Reindeer walking: {0} of {1}"), walking,
                                              static_cast<int>(Agents.size())));
        }
        _sinceReport += dt;
        if (_sinceReport >= 10) {
            _sinceReport = 0;
            if (NavMeshAgent* a = Agents.empty() ? nullptr : Agents[0].Get()) {
                const Vector3 p = a->GetTransform()->Position();
                Log::Info(Format("Forest: {0} of {1} reindeer walking; the first at ({2:F1}, {3:F1}, {4:F1})", walking,
                                 static_cast<int>(Agents.size()), p.x, p.y, p.z));
            }
        }
    }

private:
    // Once the mesh is there: only the points the first reindeer can reach (hills may stand
    // apart, cut off by slopes too steep to climb).
    void KeepReachableWaypoints() {
        _reachable = true;
        NavMeshAgent* lead = Agents.empty() ? nullptr : Agents[0].Get();
        if (!lead) return;
        NavMeshPath path;
        std::vector<Vector3> kept;
        for (const Vector3& p : Waypoints)
            if (NavMesh::CalculatePath(lead->GetTransform()->Position(), p, path)) kept.push_back(p);
        if (!kept.empty()) Waypoints = std::move(kept);
    }

    void Click(const Vector3& screen) {
        Camera* camera = View.Get();
        if (!camera) return;
        const Ray ray = camera->ScreenPointToRay(screen);
        RaycastHit hit;
        if (!Physics::Raycast(ray.origin, ray.direction, &hit, 2000.0f)) return;
        _sinceClick = 0;
        // Spread around the point so they do not all push for the same spot.
        for (size_t i = 0; i < Agents.size(); ++i)
            if (NavMeshAgent* a = Agents[i].Get()) {
                const float angle = static_cast<float>(i) * 6.2831853f / static_cast<float>(Agents.size());
                const Vector3 target = hit.point + Vector3(std::cos(angle), 0, std::sin(angle)) * (i == 0 ? 0.0f : 1.6f);
                a->SetDestination(target);
            }
    }

    void PlaceCamera(float dt) {
        Camera* camera = View.Get();
        if (!camera) return;
        Transform& t = *camera->GetTransform();
        NavMeshAgent* lead = Agents.empty() ? nullptr : Agents[0].Get();
        if (_follow && lead) {
            // Behind and a little above the first reindeer, at about its height, looking the way it walks.
            const Vector3 p = lead->GetTransform()->Position();
            const Vector3 fwd = lead->GetTransform()->Forward();
            const Vector3 want = p - fwd * 5.5f + Vector3(0, 2.0f, 0);
            _eye = glm::mix(_eye, want, std::min(1.0f, dt * 3.0f));
            t.SetPosition(_eye);
            const Vector3 look = p + fwd * 6.0f + Vector3(0, 0.8f, 0) - _eye;
            const float yaw = glm::degrees(std::atan2(look.x, look.z));
            const float pitch = -glm::degrees(std::atan2(look.y, std::sqrt(look.x * look.x + look.z * look.z)));
            t.SetEulerAngles(Vector3(pitch, yaw, 0));
            return;
        }
        // From above: the whole island, turning slowly.
        _orbit += dt * 3.0f;
        const float yaw = _orbit;
        const float aspect = Screen::Height() > 0 ? static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height()) : 16.0f / 9.0f;
        const float distance = aspect < 1.0f ? 250.0f : 175.0f;
        const Vector3 centre(ISLAND / 2, 0, ISLAND / 2);
        const float r = glm::radians(yaw);
        _eye = centre + Vector3(-std::sin(r) * distance * 0.8f, distance * 0.62f, -std::cos(r) * distance * 0.8f);
        t.SetPosition(_eye);
        t.SetEulerAngles(Vector3(37.0f, yaw, 0));
    }

    std::vector<float> _idle;
    std::vector<int> _next;
    float _sinceClick = 1e9f;
    float _sinceReport = 0;
    float _orbit = 20;
    bool _follow = false;
    bool _reachable = false;
    int _shown = -2;
    Vector3 _eye{0};
};

void BuildForestDemo(const std::filesystem::path& assetsDir) {
    ApplyWinterNight();
    RenderSettings& rs = RenderSettings::Get();
    rs.fogStartDistance = 160;
    rs.fogEndDistance = 520;
    rs.shadowDistance = 160;
    Camera* camera = CreateMainCamera();
    camera->SetFarClipPlane(900);
    CreateMoonlight();
    Random::InitState(2027);

    // The island.
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(HEIGHTMAP);
    data->SetSize({ISLAND, PEAK, ISLAND});
    data->SetAlphamapResolution(256);
    data->SetDetailResolution(256);
    SceneObject* island = CreateTerrainObject("Island", data);
    island->SetStatic(true);
    auto* terrain = island->GetComponent<Terrain>();
    terrain->SetDetailObjectDistance(70);
    terrain->SetLodDistance(45);
    auto* heights = island->AddComponent<TerrainHeightGenerator>();
    heights->UseFalloffMap = true;
    heights->Scale = 55;
    heights->Octaves = 5;
    heights->HeightCurve = AnimationCurve{{0.0f, 0.0f}, {0.18f, 0.04f}, {0.45f, 0.12f}, {0.75f, 0.45f}, {1.0f, 1.0f}};
    heights->Generate();
    PaintLayers(*data);

    // Frosted grass on the lower snow fields.
    auto* grass = island->AddComponent<TerrainGrassGenerator>();
    grass->GrassTextures = {nullptr};
    grass->IslandsSize = 0.15f;
    grass->MinHeight = 1.6f;
    grass->MaxHeight = 12;
    grass->MaxSteepness = 22;
    grass->Density = 2;
    grass->Generate();
    {
        std::vector<DetailPrototype> kinds = data->DetailPrototypes();
        for (DetailPrototype& k : kinds) {
            k.healthyColor = Rgb(0xC9D6C2);
            k.dryColor = Rgb(0xE4DCC0);
            k.minHeight = 0.35f, k.maxHeight = 0.7f, k.minWidth = 0.5f, k.maxWidth = 0.9f;
        }
        std::vector<std::vector<int>> layers;
        for (int l = 0; l < static_cast<int>(kinds.size()); ++l) layers.push_back(data->GetDetailLayer(0, 0, 256, 256, l));
        data->SetDetailPrototypes(kinds);
        for (int l = 0; l < static_cast<int>(kinds.size()); ++l) data->SetDetailLayer(0, 0, l, layers[static_cast<size_t>(l)], 256, 256);
    }

    // Pines, each with a capsule that its navigation obstacle takes.
    SceneObject* pine = LoadModel((assetsDir / "models" / "Pine.glb").string());
    if (pine) {
        auto* capsule = pine->AddComponent<CapsuleCollider>();
        capsule->SetRadius(0.9f);
        capsule->SetHeight(4.0f);
        capsule->SetCenter({0, 2.0f, 0});
    }
    auto* trees = island->AddComponent<TerrainTreeGenerator>();
    if (pine) trees->TreePrefabs = {Ref<SceneObject>(pine)};
    trees->Density = 0.03f;
    trees->IslandsSize = 0.25f;
    trees->MinHeight = 1.5f;
    trees->MaxHeight = 22;
    trees->MaxSteepness = 28;
    trees->Generate();
    SceneObject* obstacles = SceneObject::Create("Tree obstacles");
    auto* carve = island->AddComponent<TerrainNavMeshObstacleGenerator>();
    carve->_parentTransform = obstacles->GetTransform();
    carve->Generate();

    // The frozen sea around it: the shore's ice, reaching out into the fog.
    SceneObject* sea = CreatePrimitive(PrimitiveType::Plane);
    sea->SetName("Frozen sea");
    sea->GetTransform()->SetPosition({ISLAND / 2, -0.05f, ISLAND / 2});
    sea->GetTransform()->SetLocalScale(Vector3(300, 1, 300));
    auto ice = std::make_shared<Material>("Standard");
    ice->SetColor(Rgb(0x9FB8E0));
    ice->SetFloat("_Glossiness", 0.25f);
    // After the island: the ground hides most of the plane under it, and what the depth
    // buffer already covers is not shaded a second time.
    ice->SetRenderQueue(RenderQueue::Geometry + 1);
    sea->GetComponent<MeshRenderer>()->SetSharedMaterial(ice);
    sea->GetComponent<MeshRenderer>()->SetShadowCasting(ShadowCastingMode::Off);
    // Nothing stands on the ice to shade it (the pines keep to the island's higher ground), so
    // the plane, most of the screen from above, skips the shadow map's lookups.
    sea->GetComponent<MeshRenderer>()->SetReceiveShadows(false);
    if (auto* c = sea->GetComponent<Collider>()) DestroyImmediate(c);

    // The paths: baked on the worker thread while the first frames draw.
    auto* surface = island->AddComponent<NavMeshSurface>();
    surface->Settings.agentRadius = 0.6f;
    surface->Settings.agentHeight = 1.8f;
    surface->Settings.agentClimb = 0.6f;
    surface->Settings.agentSlope = 35;
    surface->Settings.cellSize = 0.4f;
    surface->Settings.tileSize = 64;
    surface->BuildNavMesh();

    // Points on land for the wandering: low, gentle ground away from the shore.
    std::vector<Vector3> points;
    for (int tries = 0; tries < 4000 && points.size() < 24; ++tries) {
        const float x = Random::Range(0.15f, 0.85f), z = Random::Range(0.15f, 0.85f);
        const float h = data->GetInterpolatedHeight(x, z);
        if (h < 2.0f || h > 14.0f || data->GetSteepness(x, z) > 20) continue;
        points.emplace_back(x * ISLAND, h, z * ISLAND);
    }
    if (points.empty()) points.emplace_back(ISLAND / 2, data->GetInterpolatedHeight(0.5f, 0.5f), ISLAND / 2);

    auto* director = SceneObject::Create("Forest")->AddComponent<ForestDirector>();
    director->View = camera;
    director->Waypoints = points;
    for (int i = 0; i < REINDEER; ++i) {
        // Side by side at the first point, so they share its part of the island.
        const Vector3 at = points[0] + Vector3(static_cast<float>(i) * 1.6f, 0, static_cast<float>(i % 2) * 1.6f);
        SceneObject* o = SceneObject::Create("Reindeer " + std::to_string(i + 1));
        o->GetTransform()->SetPosition(Vector3(at.x, terrain->SampleHeight(at), at.z));
        // The game's skinned reindeer, whose legs walk and run with its speed.
        SceneObject* look = CreateSkinnedReindeer();
        look->GetTransform()->SetParent(o->GetTransform(), false);
        // The model runs along +x; the agent walks along its object's +z.
        look->GetTransform()->SetLocalEulerAngles(Vector3(0, -90, 0));
        look->GetTransform()->SetLocalScale(Vector3(0.7f));
        director->Legs.emplace_back(look->GetComponent<Animator>());
        auto* agent = o->AddComponent<NavMeshAgent>();
        agent->Speed = 4.0f + static_cast<float>(i) * 0.4f;
        agent->Radius = 0.6f;
        agent->Height = 1.8f;
        director->Agents.push_back(agent);
    }

    SceneObject* canvas = CreateCanvas("Forest HUD", {1280, 720}, 0.5f, 10);
    director->StatusLabel = OverlayText(canvas, "Status", {0, 1}, {36, -28}, {700, 60}, 32, TextAnchor::UpperLeft);
    Label* hint = OverlayText(canvas, "Hint", {0.5f, 0}, {0, 30}, {1200, 44}, 22, TextAnchor::LowerCenter);
    Place(hint->GetSceneObject(), {0, 0}, {1, 0}, {0, 24}, {-80, 70}, {0.5f, 0});
    hint->SetColor(Color(1, 1, 1, 0.8f));
    director->HintLabel = hint;
    CreateSnow(camera->GetTransform());
    Log::Info(Format("Forest demo: an island of {0} pines; click the ground and the reindeer walk there (V: the view)",
                     data->TreeInstanceCount()));
}

}  // namespace chimney::app
