#pragma once
// The 2D physics facade: gravity, the layer matrix and the queries, in the world's x-y plane
// (world units are engine units). Queries fill the caller's hits and buffers.
#include <cstdint>
#include <limits>

#include "engine/Math.h"

namespace hearth {

class Collider2D;
class Rigidbody2D;
class SceneObject;

// Force: v += F × dt / m over the coming step; Impulse: v += F / m at once.
enum class ForceMode2D : uint8_t { Force, Impulse };

struct RaycastHit2D {
    Vector2 point{0};
    Vector2 normal{0};
    float distance = 0;
    float fraction = 0;  // of the ray's length
    Collider2D* collider = nullptr;

    explicit operator bool() const { return collider != nullptr; }
    Rigidbody2D* GetRigidbody() const;
    SceneObject* GetSceneObject() const;
};

class Physics2D {
public:
    static constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;
    static constexpr uint32_t DEFAULT_RAYCAST_LAYERS = ~(1u << 2);
    static constexpr float INFINITE_DISTANCE = std::numeric_limits<float>::infinity();

    static Vector2 Gravity();  // (0, -9.81) by default
    static void SetGravity(const Vector2& gravity);
    // Whether queries report triggers (true by default).
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
    // Whether a ray that starts inside a collider reports it (at distance 0; true by default).
    static bool QueriesStartInColliders();
    static void SetQueriesStartInColliders(bool start);

    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);

    // The first collider along the ray within distance. A zero direction is a point test: the
    // collider containing origin, hit at origin.
    static RaycastHit2D Raycast(const Vector2& origin, const Vector2& direction, float distance = INFINITE_DISTANCE,
                                uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
    // Every collider along the ray into results (the nearest ones when there are more),
    // nearest first; a zero direction lists the colliders containing origin.
    static int RaycastNonAlloc(const Vector2& origin, const Vector2& direction, RaycastHit2D* results, int capacity,
                               float distance = INFINITE_DISTANCE, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
    static Collider2D* OverlapPoint(const Vector2& point, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
    static int OverlapPointNonAlloc(const Vector2& point, Collider2D** results, int capacity,
                                    uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
    static Collider2D* OverlapCircle(const Vector2& center, float radius, uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
    static int OverlapCircleNonAlloc(const Vector2& center, float radius, Collider2D** results, int capacity,
                                     uint32_t layerMask = DEFAULT_RAYCAST_LAYERS);
    // Pushes transforms moved since the last step into the simulation now.
    static void SyncTransforms();
};

}  // namespace hearth
