#include "engine/physics/Physics.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace hearth {

namespace {
btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
// Bullet takes the quaternion as x, y, z, w, while glm's constructor takes w first, so the parts
// are passed by name.
btQuaternion Bt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// A hit without a collider, such as a default-built one, gives null here and in the accessors
// below.
Rigidbody* RaycastHit::GetRigidbody() const { return collider ? collider->AttachedRigidbody() : nullptr; }
SceneObject* RaycastHit::GetSceneObject() const { return collider ? collider->GetSceneObject() : nullptr; }
Transform* RaycastHit::GetTransform() const { return collider ? collider->GetTransform() : nullptr; }
SceneObject* Collision::GetSceneObject() const { return collider ? collider->GetSceneObject() : nullptr; }

Vector3 Physics::Gravity() {
    PhysicsWorld* w = PhysicsWorld::Find();
    return w ? w->gravity : Vector3(0, -9.81f, 0);
}

void Physics::SetGravity(const Vector3& gravity) {
    // One NaN or infinite component rejects the whole vector and the previous gravity stays.
    if (!Finite(gravity)) return;
    PhysicsWorld::Get().SetGravity(gravity);
}

bool Physics::QueriesHitTriggers() {
    PhysicsWorld* w = PhysicsWorld::Find();
    return w ? w->queriesHitTriggers : true;
}

void Physics::SetQueriesHitTriggers(bool hit) { PhysicsWorld::Get().queriesHitTriggers = hit; }

// The world stores whether layers collide, the opposite of ignore, hence the negation here and in
// the getter.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Get().SetLayerCollision(a, b, !ignore); }

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    // Layers run from 0 to 31, one per bit of a 32-bit mask; any other number reads as not ignored
    // and never reaches the matrix.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    PhysicsWorld* w = PhysicsWorld::Find();
    return w && !w->LayersCollide(a, b);
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) { PhysicsWorld::Get().SetIgnore(a, b, ignore); }

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit* hit, float maxDistance,
                      uint32_t layerMask, QueryTriggerInteraction triggers) {
    return PhysicsWorld::Get().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

int Physics::RaycastNonAlloc(const Vector3& origin, const Vector3& direction, RaycastHit* results, int capacity,
                             float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    return PhysicsWorld::Get().RaycastAll(origin, direction, results, capacity, maxDistance, layerMask, triggers);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit* hit,
                         float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    if (!std::isfinite(radius) || radius < 0) return false;
    // A radius of 0 is allowed and raised to 0.0001, so the sweep acts almost like a ray with a
    // shape that still has some size.
    btSphereShape sphere(std::max(radius, 1e-4f));
    return PhysicsWorld::Get().Sweep(sphere, btTransform(btQuaternion::getIdentity(), Bt(origin)), direction, hit,
                                     maxDistance, layerMask, triggers);
}

bool Physics::CapsuleCast(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                          RaycastHit* hit, float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers) {
    if (!std::isfinite(radius) || radius < 0 || !Finite(point1) || !Finite(point2)) return false;
    const Vector3 axis = point2 - point1;
    const float length = glm::length(axis);
    // Bullet's capsule lies along y: turn y onto the axis.
    Quaternion rotation(1, 0, 0, 0);
    // Points that nearly coincide give no direction to divide out, so the rotation stays identity
    // and the capsule is practically a sphere.
    if (length > 1e-6f) rotation = glm::rotation(Vector3(0, 1, 0), axis / length);
    // Bullet's capsule height is the distance between the end sphere centres, so length goes in
    // without the radius. Points (0,0,0) and (4,0,0) give height 4, centred at (2,0,0) with y
    // turned onto x.
    btCapsuleShape capsule(std::max(radius, 1e-4f), length);
    return PhysicsWorld::Get().Sweep(capsule, btTransform(Bt(rotation), Bt((point1 + point2) * 0.5f)), direction, hit,
                                     maxDistance, layerMask, triggers);
}

int Physics::CapsuleCastNonAlloc(const Vector3& point1, const Vector3& point2, float radius, const Vector3& direction,
                                 RaycastHit* results, int capacity, float maxDistance, uint32_t layerMask,
                                 QueryTriggerInteraction triggers) {
    if (!results || capacity <= 0) return 0;
    if (!std::isfinite(radius) || radius < 0 || !Finite(point1) || !Finite(point2)) return 0;
    const Vector3 axis = point2 - point1;
    const float length = glm::length(axis);
    Quaternion rotation(1, 0, 0, 0);
    if (length > 1e-6f) rotation = glm::rotation(Vector3(0, 1, 0), axis / length);
    btCapsuleShape capsule(std::max(radius, 1e-4f), length);
    return PhysicsWorld::Get().SweepAll(capsule, btTransform(Bt(rotation), Bt((point1 + point2) * 0.5f)), direction,
                                        results, capacity, maxDistance, layerMask, triggers);
}

int Physics::OverlapSphereNonAlloc(const Vector3& center, float radius, Collider** results, int capacity,
                                   uint32_t layerMask, QueryTriggerInteraction triggers) {
    if (!std::isfinite(radius) || radius < 0 || !Finite(center)) return 0;
    btSphereShape sphere(std::max(radius, 1e-4f));
    return PhysicsWorld::Get().Overlap(sphere, btTransform(btQuaternion::getIdentity(), Bt(center)), results, capacity,
                                       layerMask, triggers);
}

int Physics::OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, Collider** results, int capacity,
                                const Quaternion& orientation, uint32_t layerMask, QueryTriggerInteraction triggers) {
    if (!Finite(center) || !Finite(halfExtents)) return 0;
    // Negative half sizes are mirrored and flat ones thickened: (-1,0,2) becomes (1,0.0001,2).
    btBoxShape box(Bt(glm::max(glm::abs(halfExtents), Vector3(1e-4f))));
    // The orientation is normalised because only a unit quaternion stands for a pure rotation.
    return PhysicsWorld::Get().Overlap(box, btTransform(Bt(glm::normalize(orientation)), Bt(center)), results, capacity,
                                       layerMask, triggers);
}

Vector3 Physics::ClosestPoint(const Vector3& point, const Collider& collider) { return collider.ClosestPoint(point); }

void Physics::SyncTransforms() { PhysicsWorld::Get().Sync(); }

}  // namespace hearth
