#pragma once
// Navigation on Recast and Detour: one navigation mesh per world, baked tile by tile from the
// static geometry (terrains, and the colliders of objects marked static) on a worker thread;
// obstacles that carve it through Detour's tile cache; volumes that mark an area not walkable
// at bake time; and agents that find paths and walk them with Detour's crowd steering.
//
// The main thread never waits for a bake: a finished bake is taken over at the start of the
// navigation phase (after the frame's updates), and carving work (tile rebuilds) runs there in
// a budget of 1.5 ms a frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Math.h"

namespace hearth {

// Area types: 0 walkable, 1 not walkable (cut out of the mesh).
namespace NavMeshAreas {
inline constexpr int WALKABLE = 0;
inline constexpr int NOT_WALKABLE = 1;
}  // namespace NavMeshAreas

struct NavMeshBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.75f;   // the highest step walked up
    float agentSlope = 45.0f;   // degrees
    float cellSize = 0.3f;      // across, world units (the mesh's precision)
    float cellHeight = 0.2f;
    int tileSize = 64;          // cells a side of a tile (16..200)
    uint32_t layerMask = ~0u;   // the layers whose static geometry counts
};

// The geometry a bake reads: world-space triangles (front faces up, as the renderer winds
// them), the not-walkable boxes and the carving obstacles at their places.
struct NavMeshBuildInput {
    NavMeshBuildSettings settings;
    std::vector<float> vertices;   // x, y, z
    std::vector<int> triangles;    // three vertex indices each
    struct Volume {
        Vector3 min, max;
        int area = NavMeshAreas::NOT_WALKABLE;
    };
    std::vector<Volume> volumes;
    struct Obstacle {
        uint64_t id = 0;
        bool box = false;
        Vector3 center{0};       // a box's centre; a cylinder's base centre
        Vector3 halfExtents{0};  // box
        float yRadians = 0;      // box
        float radius = 0, height = 0;  // cylinder (a capsule is carved as its cylinder)
    };
    std::vector<Obstacle> obstacles;
};

class NavMeshData;  // a baked mesh (Detour's mesh and tile cache)

struct NavMeshBakeStats {
    int tiles = 0, layers = 0, obstacles = 0;
    double milliseconds = 0;
};

// Bakes in the calling thread, using up to `threads` threads for the tiles. Null (with an
// error) when the input has no triangles or the settings cannot make a mesh.
std::shared_ptr<NavMeshData> BakeNavMesh(const NavMeshBuildInput& input, int threads = 4, NavMeshBakeStats* stats = nullptr);

enum class NavMeshPathStatus : uint8_t { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    std::vector<Vector3> corners;
};

struct NavMeshHit {
    Vector3 position{0};
    float distance = 0;
    bool hit = false;
};

class NavMesh {
public:
    // Whether a baked mesh is in use.
    static bool IsReady();
    // The nearest point of the mesh within maxDistance (a box of that half size around it).
    static bool SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance);
    // The path between two points: complete, partial (the end cannot be reached: the path
    // goes to the nearest reachable point) or invalid (no mesh, or an end off the mesh).
    static bool CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path);
    // The bake's input of the loaded scenes' static geometry, volumes and obstacles.
    static NavMeshBuildInput CollectSources(const NavMeshBuildSettings& settings);
};

// Cuts its shape out of the mesh while it stands still (or always, without
// CarveOnlyStationary). A capsule carves as the upright cylinder around it.
class NavMeshObstacle final : public Behaviour {
    HEARTH_COMPONENT(NavMeshObstacle)

public:
    enum class Shape : uint8_t { Capsule, Box };
    Shape GetShape() const { return _shape; }
    void SetShape(Shape s) { _shape = s; }
    const Vector3& Center() const { return _center; }
    void SetCenter(const Vector3& c) { _center = c; }
    const Vector3& Size() const { return _size; }
    void SetSize(const Vector3& s) { _size = glm::max(s, Vector3(0)); }
    float Radius() const { return _radius; }
    void SetRadius(float r) { _radius = std::max(r, 0.0f); }
    float Height() const { return _height; }
    void SetHeight(float h) { _height = std::max(h, 0.0f); }
    bool Carving() const { return _carving; }
    void SetCarving(bool c) { _carving = c; }
    bool CarveOnlyStationary() const { return _carveOnlyStationary; }
    void SetCarveOnlyStationary(bool c) { _carveOnlyStationary = c; }
    // Moving farther than this from where it carved stops its carving until it stands still
    // again for CarvingTimeToStationary seconds.
    float CarvingMoveThreshold() const { return _moveThreshold; }
    void SetCarvingMoveThreshold(float d) { _moveThreshold = std::max(d, 0.0f); }
    float CarvingTimeToStationary() const { return _timeToStationary; }
    void SetCarvingTimeToStationary(float s) { _timeToStationary = std::max(s, 0.0f); }
    // Whether its shape is cut out of the mesh now.
    bool IsCarvingNow() const;

    // The shape in the world, as the mesh carves it.
    NavMeshBuildInput::Obstacle WorldShape() const;
    void DeclareFields(FieldList& f) override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    Shape _shape = Shape::Capsule;
    Vector3 _center{0};
    Vector3 _size{1, 1, 1};
    float _radius = 0.5f, _height = 2.0f;
    bool _carving = false;
    bool _carveOnlyStationary = true;
    float _moveThreshold = 0.1f, _timeToStationary = 0.5f;
};

// A box (in its object's space, axis-aligned in the world after its position and scale) that
// gives the area under it another type at the next bake: NOT_WALKABLE cuts it out.
class NavMeshModifierVolume final : public Behaviour {
    HEARTH_COMPONENT(NavMeshModifierVolume)

public:
    const Vector3& Center() const { return _center; }
    void SetCenter(const Vector3& c) { _center = c; }
    const Vector3& Size() const { return _size; }
    void SetSize(const Vector3& s) { _size = glm::max(s, Vector3(0)); }
    int Area() const { return _area; }
    void SetArea(int area) { _area = area; }
    void DeclareFields(FieldList& f) override { f("_center", _center)("_size", _size)("_area", _area); }

private:
    Vector3 _center{0};
    Vector3 _size{4, 4, 4};
    int _area = NavMeshAreas::NOT_WALKABLE;
};

// Bakes the mesh from the loaded scenes (BuildNavMesh: on a worker thread; a bake asked for
// while one runs starts when it ends, with the sources as they are then).
class NavMeshSurface final : public Behaviour {
    HEARTH_COMPONENT(NavMeshSurface)

public:
    NavMeshBuildSettings Settings;
    bool BuildOnStart = false;
    void BuildNavMesh();
    bool IsBaking() const;
    void OnStart() override;
    void DeclareFields(FieldList& f) override;
};

// Walks to a destination along the mesh, steered around other agents by the crowd.
class NavMeshAgent final : public Behaviour {
    HEARTH_COMPONENT(NavMeshAgent)

public:
    float Speed = 3.5f;
    float Acceleration = 8.0f;
    float AngularSpeed = 360.0f;  // degrees a second the object turns towards its motion
    float StoppingDistance = 0.1f;
    float Radius = 0.5f;
    float Height = 2.0f;
    float BaseOffset = 0;  // the object's height above the mesh

    // Asks for a path; false (and a warning naming the agent) when the destination is off the
    // mesh or cannot be reached, and the agent stops where it is. Before a mesh exists the
    // request waits for one (PathPending).
    bool SetDestination(const Vector3& target);
    void ResetPath();
    const Vector3& Destination() const { return _destination; }
    bool HasPath() const { return _hasPath; }
    bool PathPending() const { return _pending; }
    NavMeshPathStatus PathStatus() const { return _status; }
    // The distance left along the path (0 without one).
    float RemainingDistance() const;
    // Arrived: within StoppingDistance of the destination (or stopped for want of a path).
    bool IsStopped() const { return !_hasPath && !_pending; }
    Vector3 Velocity() const;
    bool IsOnNavMesh() const { return _crowdIndex >= 0; }
    // Why the last request failed ("" when it did not).
    const std::string& LastFailure() const { return _failure; }

    void DeclareFields(FieldList& f) override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class NavigationSystem;
    Vector3 _destination{0};
    bool _hasPath = false, _pending = false;
    NavMeshPathStatus _status = NavMeshPathStatus::PathInvalid;
    std::string _failure;
    int _crowdIndex = -1;
};

class NavigationSystem final : public Subsystem {
public:
    static NavigationSystem& Get();
    static NavigationSystem* Instance();
    NavigationSystem();
    ~NavigationSystem() override;

    PhaseSet Phases() const override { return {Phase::Animation}; }
    void OnPhase(Phase phase) override;
    void OnShutdownBeforeWorld() override;
    std::string Name() const override { return "Navigation"; }

    // Starts a bake of the input on the worker thread (or queues it behind the one running:
    // the newest queued input wins).
    void RequestBake(NavMeshBuildInput input);
    bool IsBaking() const;
    // Takes a baked mesh over at once (tests, tools, a bake made elsewhere).
    void Install(std::shared_ptr<NavMeshData> data);
    // Waits for a running bake and takes it over (tools and tests; never in a frame).
    void FinishBake();
    const NavMeshData* Data() const { return _data.get(); }
    uint64_t Version() const { return _version; }
    const NavMeshBakeStats& LastBake() const { return _lastBake; }
    // Carving requests waiting for tile rebuilds (0: the mesh shows every obstacle as it is).
    bool CarvingUpToDate() const;

    // Registries (the components call these).
    void AddObstacle(NavMeshObstacle* o);
    void RemoveObstacle(NavMeshObstacle* o);
    void AddAgent(NavMeshAgent* a);
    void RemoveAgent(NavMeshAgent* a);
    bool IsCarving(const NavMeshObstacle* o) const;
    bool AgentDestination(NavMeshAgent& a, const Vector3& target);
    void AgentReset(NavMeshAgent& a);
    float AgentRemaining(const NavMeshAgent& a) const;
    Vector3 AgentVelocity(const NavMeshAgent& a) const;
    bool SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance) const;
    bool CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::shared_ptr<NavMeshData> _data;
    uint64_t _version = 0;
    NavMeshBakeStats _lastBake;
    void TakeOver(std::shared_ptr<NavMeshData> data);
    void SyncObstacles(float dt);
    void UpdateAgents(float dt);
};

}  // namespace hearth
