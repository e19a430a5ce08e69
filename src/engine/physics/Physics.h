#pragma once
// The 3D physics facade: gravity, the layer collision matrix and the queries. Queries fill
// the caller's hit structures and buffers and allocate nothing.
//
// Layer masks: bit n stands for layer n (Layers in engine/SceneObject.h). Queries see the
// world as the last physics step left it, plus colliders and bodies enabled since (they enter
// at their current placement); Physics::SyncTransforms() also pushes transforms moved by hand.
#include <cstdint>
#include <limits>

#include "engine/Math.h"

namespace hearth {

class Collider;
class Rigidbody;
class SceneObject;
class Transform;

// How AddForce and its kin change a body's velocity v (m = mass, dt = the fixed step):
//   Force:          v += F × dt / m        (spread over the coming step)
//   Acceleration:   v += F × dt
//   Impulse:        v += F / m             (at once)
//   VelocityChange: v += F
enum class ForceMode : uint8_t { Force, Acceleration, Impulse, VelocityChange };

// Whether a query reports trigger colliders: the global setting, never, or always.
enum class QueryTriggerInteraction : uint8_t { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point{0};
    Vector3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    // The triangle of a mesh collider that was hit; -1 for other shapes.
    int triangleIndex = -1;

    Rigidbody* GetRigidbody() const;
    SceneObject* GetSceneObject() const;
    Transform* GetTransform() const;
};

class Physics {
public:
    static constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;
    // Every layer but 2 ("Ignore Raycast").
    static constexpr uint32_t DEFAULT_RAYCAST_LAYERS = ~(1u << 2);
    static constexpr float INFINITE_DISTANCE = std::numeric_limits<float>::infinity();

    // (0, -9.81, 0) by default.
    static Vector3 Gravity();
    static void SetGravity(const Vector3& gravity);
    // Whether queries report triggers when they ask for the global setting (true by default).
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    // The layer collision matrix: whether colliders on layers a and b touch (all do by default).
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);
    // Two colliders that never touch each other (false undoes it).
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);

    // The nearest hit along the ray within maxDistance. A zero direction hits nothing.
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit = nullptr,
                        float maxDistance = INFINITE_DISTANCE, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit along the ray into results (at most capacity; the nearest ones when there are
    // more), nearest first. Returns how many were written.
    static int RaycastNonAlloc(const Vector3& origin, const Vector3& direction, RaycastHit* results, int capacity,
                               float maxDistance = INFINITE_DISTANCE, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // A sphere swept from origin along direction: the first collider it meets. Colliders the
    // sphere already overlaps at the start are not reported.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* hit = nullptr,
                           float maxDistance = INFINITE_DISTANCE, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // A capsule between the centres of its end spheres point1 and point2, swept likewise.
    static bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                            RaycastHit* hit = nullptr, float maxDistance = INFINITE_DISTANCE,
                            uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every collider the capsule meets along the sweep, each once, into results (at most
    // capacity; the nearest ones when there are more), nearest first; colliders it overlaps
    // where it starts come first, at distance 0 with the normal against the sweep. Returns
    // how many were written.
    static int CapsuleCastNonAlloc(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                                   RaycastHit* results, int capacity, float maxDistance = INFINITE_DISTANCE,
                                   uint32_t layerMask = DEFAULT_RAYCAST_LAYERS,
                                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The colliders touching or inside the sphere / box, each once, into results.
    static int OverlapSphereNonAlloc(const Vector3& center, float radius, Collider** results, int capacity,
                                     uint32_t layerMask = ALL_LAYERS,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, Collider** results, int capacity,
                                  const Quaternion& orientation = Quaternion(1, 0, 0, 0),
                                  uint32_t layerMask = ALL_LAYERS,
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The point of the collider nearest to point (point itself when it lies inside).
    static Vector3 ClosestPoint(const Vector3& point, const Collider& collider);

    // Pushes transforms moved since the last step into the simulation now.
    static void SyncTransforms();
};

}  // namespace hearth
