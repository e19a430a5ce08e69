/*
 * Connects the 2D collider, body and joint components, and the static query functions, to the one
 * Physics2DWorld that runs the Box2D simulation. Components register with the world when enabled
 * and leave it when disabled. In between, _slot tells whether they are in it, a negative value
 * meaning they are not. Setters store the value in the component first and then tell the world, so
 * the fields stay usable outside the simulation. Body velocities, forces and sleep go straight to
 * the b2Body, while moves are queued in the world. Code that can do without a world calls Find and
 * checks for null; the rest uses Get.
 */
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics2d/Physics2DWorld.h"

namespace hearth {

namespace {
b2Vec2 B2(const Vector2& v) { return {v.x, v.y}; }
Vector2 Gl(const b2Vec2& v) { return {v.x, v.y}; }
bool Finite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// Guards vector arguments before they reach Box2D, where one NaN would spread through the solver.
// The caller must return on false; the error has already been logged.
bool Usable(const Vector2& v, const char* what) {
    if (Finite(v)) return true;
    Log::Error(std::string("Rigidbody2D.") + what + ": a value that is not a finite number is ignored");
    return false;
}
}  // namespace

// --- Collider2D ---

void Collider2D::OnEnabled() { Physics2DWorld::Get().Add(*this); }
void Collider2D::OnDisabled() {
    // Find rather than Get, because the world may no longer exist when components are disabled.
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->Remove(*this);
}
void Collider2D::OnTransformParentChanged() {
    // A new parent can change which ancestor body the collider belongs to, so the world is told
    // that the hierarchy changed.
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->HierarchyChanged();
}
// Shared end of the collider setters. Outside the world there is no shape to update, and the
// stored fields are all that needs to change.
void Collider2D::ShapeChanged() {
    if (_slot < 0) return;
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->ShapeChanged(*this);
}
void Collider2D::SetTrigger(bool trigger) {
    if (_isTrigger == trigger) return;
    _isTrigger = trigger;
    ShapeChanged();
}
void Collider2D::SetOffset(const Vector2& offset) {
    if (_offset == offset) return;
    _offset = offset;
    ShapeChanged();
}
void Collider2D::SetFriction(float friction) {
    // The finite test must come first: std::max(NaN, 0) would return NaN. Infinity also becomes 0
    // and is not kept as a huge friction.
    _friction = std::isfinite(friction) ? std::max(friction, 0.0f) : 0.0f;
    ShapeChanged();
}
void Collider2D::SetBounciness(float bounciness) {
    // Held to 0..1, so 1.5 becomes 1, while NaN and infinity both become 0.
    _bounciness = std::isfinite(bounciness) ? std::clamp(bounciness, 0.0f, 1.0f) : 0.0f;
    ShapeChanged();
}
void Collider2D::SetDensity(float density) {
    _density = std::isfinite(density) ? std::max(density, 0.0f) : 0.0f;
    ShapeChanged();
}

Rigidbody2D* Collider2D::AttachedRigidbody() const {
    if (_slot >= 0)
        if (Physics2DWorld* w = Physics2DWorld::Find()) {
            // Pending changes are flushed first, so that the answer reflects a collider or
            // hierarchy change made just before this call. A collider outside the world has no
            // attached body.
            w->Flush();
            return w->AttachedBody(*this);
        }
    return nullptr;
}

// Asks the world for the colliders at the point on all layers and looks for this one among the
// results, so the test follows the world's own query rules.
bool Collider2D::OverlapPoint(const Vector2& point) const {
    if (_slot < 0) return false;
    Physics2DWorld& w = Physics2DWorld::Get();
    Collider2D* found[16];
    const int n = w.OverlapPoint(point, Physics2D::ALL_LAYERS, found, 16);
    for (int i = 0; i < n; ++i)
        if (found[i] == this) return true;
    return false;
}

void BoxCollider2D::SetSize(const Vector2& size) {
    if (_size == size) return;
    _size = size;
    ShapeChanged();
}
void CircleCollider2D::SetRadius(float radius) {
    if (_radius == radius) return;
    _radius = radius;
    ShapeChanged();
}
// Takes the points by value and moves them in, so a caller that passes a temporary pays for no
// copy. Unlike SetSize, it reports a change even when the points are equal.
void PolygonCollider2D::SetPoints(std::vector<Vector2> points) {
    _points = std::move(points);
    ShapeChanged();
}
void EdgeCollider2D::SetPoints(std::vector<Vector2> points) {
    _points = std::move(points);
    ShapeChanged();
}

// --- Rigidbody2D ---

void Rigidbody2D::OnEnabled() { Physics2DWorld::Get().Add(*this); }
void Rigidbody2D::OnDisabled() {
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->Remove(*this);
}
void Rigidbody2D::OnTransformParentChanged() {
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->HierarchyChanged();
}

// Common end of the body setters, which pass their own _slot. The field must be written before
// this call, since the world receives only the body itself.
static void Changed2D(Rigidbody2D& rb, int slot) {
    if (slot < 0) return;
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->SettingsChanged(rb);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (_bodyType == type) return;
    _bodyType = type;
    Changed2D(*this, _slot);
}
float Rigidbody2D::Mass() const {
    // With automatic mass the real figure is the one Box2D holds for the body, so it is read from
    // there; _mass is the answer outside the world or without a b2Body.
    if (!_useAutoMass || _slot < 0) return _mass;
    b2Body* b = Physics2DWorld::Get().BodyOf(*this);
    return b ? b->GetMass() : _mass;
}
void Rigidbody2D::SetMass(float mass) {
    if (!std::isfinite(mass) || mass <= 0) {
        Log::Error("Rigidbody2D.SetMass: a mass must be a positive number; " + std::to_string(mass) + " is ignored");
        return;
    }
    // Tiny masses are raised to a floor: 0.00001 is stored as 0.0001. Zero and negative values
    // never get here, as they are refused above.
    _mass = std::max(mass, 1e-4f);
    Changed2D(*this, _slot);
}
void Rigidbody2D::SetUseAutoMass(bool automatic) {
    _useAutoMass = automatic;
    Changed2D(*this, _slot);
}
void Rigidbody2D::SetGravityScale(float scale) {
    if (!std::isfinite(scale)) return;
    _gravityScale = scale;
    Changed2D(*this, _slot);
}
void Rigidbody2D::SetDrag(float drag) {
    _drag = std::isfinite(drag) ? std::max(drag, 0.0f) : 0.0f;
    Changed2D(*this, _slot);
}
void Rigidbody2D::SetAngularDrag(float drag) {
    _angularDrag = std::isfinite(drag) ? std::max(drag, 0.0f) : 0.0f;
    Changed2D(*this, _slot);
}
void Rigidbody2D::SetFreezeRotation(bool freeze) {
    _freezeRotation = freeze;
    Changed2D(*this, _slot);
}

Vector2 Rigidbody2D::Velocity() const {
    // The simulation changes the velocity at each step, so the live body is asked first. _velocity
    // serves only while there is none.
    if (_slot >= 0)
        if (b2Body* b = Physics2DWorld::Get().BodyOf(*this)) return Gl(b->GetLinearVelocity());
    return _velocity;
}
void Rigidbody2D::SetVelocity(const Vector2& velocity) {
    if (!Usable(velocity, "SetVelocity")) return;
    // Stored even when a live body exists, so the field holds the last value set here.
    _velocity = velocity;
    if (_slot < 0) return;
    if (b2Body* b = Physics2DWorld::Get().BodyOf(*this)) b->SetLinearVelocity(B2(velocity));
}
float Rigidbody2D::AngularVelocity() const {
    if (_slot >= 0)
        if (b2Body* b = Physics2DWorld::Get().BodyOf(*this)) return glm::degrees(b->GetAngularVelocity());
    return _angularVelocity;
}
void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    if (!std::isfinite(degreesPerSecond)) return;
    _angularVelocity = degreesPerSecond;
    if (_slot < 0) return;
    if (b2Body* b = Physics2DWorld::Get().BodyOf(*this)) b->SetAngularVelocity(glm::radians(degreesPerSecond));
}

void Rigidbody2D::AddForce(const Vector2& force, ForceMode2D mode) {
    // The argument is checked before the slot, so a bad force is reported even for a body outside
    // the world. A valid one is then dropped without being remembered.
    if (!Usable(force, "AddForce") || _slot < 0) return;
    b2Body* b = Physics2DWorld::Get().BodyOf(*this);
    if (!b || b->GetType() != b2_dynamicBody) return;
    // A force acts over the coming step, an impulse changes the velocity at once: an impulse of 2
    // on a mass of 1 adds 2 to the speed immediately. The true wakes a sleeping body.
    if (mode == ForceMode2D::Force) b->ApplyForceToCenter(B2(force), true);
    else b->ApplyLinearImpulseToCenter(B2(force), true);
}
void Rigidbody2D::AddForceAtPosition(const Vector2& force, const Vector2& position, ForceMode2D mode) {
    if (!Usable(force, "AddForceAtPosition") || !Usable(position, "AddForceAtPosition") || _slot < 0) return;
    b2Body* b = Physics2DWorld::Get().BodyOf(*this);
    if (!b || b->GetType() != b2_dynamicBody) return;
    // The position is a world point. Off the centre of mass, the push also turns the body.
    if (mode == ForceMode2D::Force) b->ApplyForce(B2(force), B2(position), true);
    else b->ApplyLinearImpulse(B2(force), B2(position), true);
}
void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    if (!std::isfinite(torque) || _slot < 0) return;
    b2Body* b = Physics2DWorld::Get().BodyOf(*this);
    if (!b || b->GetType() != b2_dynamicBody) return;
    if (mode == ForceMode2D::Force) b->ApplyTorque(torque, true);
    else b->ApplyAngularImpulse(torque, true);
}
void Rigidbody2D::MovePosition(const Vector2& position) {
    if (!Usable(position, "MovePosition")) return;
    if (_slot < 0) {
        Vector3 p = GetTransform()->Position();
        // Outside the world the transform is set directly, keeping z because the 2D position says
        // nothing about depth.
        GetTransform()->SetPosition({position.x, position.y, p.z});
        return;
    }
    // The null pointer marks the rotation as not part of this move; MoveRotation passes null for
    // the position instead.
    Physics2DWorld::Get().QueueMove(*this, &position, nullptr);
}
void Rigidbody2D::MoveRotation(float degrees) {
    if (!std::isfinite(degrees)) return;
    if (_slot < 0) {
        // Replaces the whole rotation by one about z, so any tilt about x or y is lost.
        GetTransform()->SetRotation(glm::angleAxis(glm::radians(degrees), Vector3(0, 0, 1)));
        return;
    }
    Physics2DWorld::Get().QueueMove(*this, nullptr, &degrees);
}
Vector2 Rigidbody2D::Position() const {
    Vector3 p = GetTransform()->Position();
    return {p.x, p.y};
}
float Rigidbody2D::Rotation() const {
    // The angle is where the object's x axis points in the x-y plane, so the result lies within
    // -180 to 180: an object turned by 270 degrees reports -90.
    const Vector3 x = GetTransform()->Rotation() * Vector3(1, 0, 0);
    return glm::degrees(std::atan2(x.y, x.x));
}
bool Rigidbody2D::IsSleeping() const {
    if (_slot < 0) return false;
    b2Body* b = Physics2DWorld::Get().BodyOf(*this);
    return b && !b->IsAwake();
}
void Rigidbody2D::Sleep() {
    if (_slot < 0) return;
    // Box2D also clears the body's velocity and accumulated forces when it is put to sleep, so
    // WakeUp does not bring the motion back.
    if (b2Body* b = Physics2DWorld::Get().BodyOf(*this)) b->SetAwake(false);
}
void Rigidbody2D::WakeUp() {
    if (_slot < 0) return;
    if (b2Body* b = Physics2DWorld::Get().BodyOf(*this)) b->SetAwake(true);
}

// --- Joint2D ---

void Joint2D::OnEnabled() { Physics2DWorld::Get().Add(*this); }
void Joint2D::OnDisabled() {
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->Remove(*this);
}
void Joint2D::Changed() {
    if (_slot < 0) return;
    if (Physics2DWorld* w = Physics2DWorld::Find()) w->SettingsChanged(*this);
}
void Joint2D::SetConnectedBody(Rigidbody2D* body) {
    _connectedBody = body;
    Changed();
}
void Joint2D::SetAnchor(const Vector2& anchor) {
    _anchor = anchor;
    Changed();
}
void Joint2D::SetConnectedAnchor(const Vector2& anchor) {
    _connectedAnchor = anchor;
    // Switches automatic placement off, so that the anchor set by hand is not replaced by a
    // computed one.
    _autoConfigure = false;
    Changed();
}
void Joint2D::SetAutoConfigureConnectedAnchor(bool automatic) {
    _autoConfigure = automatic;
    Changed();
}
void Joint2D::SetEnableCollision(bool enable) {
    _enableCollision = enable;
    Changed();
}
void Joint2D::SetBreakForce(float force) {
    // Only NaN is replaced, since infinity is a valid setting and the default: a joint that no
    // force breaks.
    _breakForce = std::isnan(force) ? std::numeric_limits<float>::infinity() : force;
    Changed();
}
float HingeJoint2D::JointAngle() const {
    Physics2DWorld* w = Physics2DWorld::Find();
    return w ? w->HingeAngle(*this) : 0.0f;
}

// --- Physics2D ---

Rigidbody2D* RaycastHit2D::GetRigidbody() const { return collider ? collider->AttachedRigidbody() : nullptr; }
SceneObject* RaycastHit2D::GetSceneObject() const { return collider ? collider->GetSceneObject() : nullptr; }
SceneObject* Collision2D::GetSceneObject() const { return collider ? collider->GetSceneObject() : nullptr; }

Vector2 Physics2D::Gravity() {
    Physics2DWorld* w = Physics2DWorld::Find();
    // Without a world the default gravity is reported, and reading it does not need one.
    return w ? w->gravity : Vector2(0, -9.81f);
}
void Physics2D::SetGravity(const Vector2& gravity) {
    if (Finite(gravity)) Physics2DWorld::Get().SetGravity(gravity);
}
bool Physics2D::QueriesHitTriggers() {
    Physics2DWorld* w = Physics2DWorld::Find();
    return w ? w->queriesHitTriggers : true;
}
void Physics2D::SetQueriesHitTriggers(bool hit) { Physics2DWorld::Get().queriesHitTriggers = hit; }
bool Physics2D::QueriesStartInColliders() {
    Physics2DWorld* w = Physics2DWorld::Find();
    return w ? w->queriesStartInColliders : true;
}
void Physics2D::SetQueriesStartInColliders(bool start) { Physics2DWorld::Get().queriesStartInColliders = start; }
// The world stores which layers collide, the opposite of this flag, hence the negation here and in
// GetIgnoreLayerCollision.
void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) { Physics2DWorld::Get().SetLayerCollision(a, b, !ignore); }
bool Physics2D::GetIgnoreLayerCollision(int a, int b) {
    // Layers run from 0 to 31, one for each bit of a 32-bit mask; anything outside counts as not
    // ignored.
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    Physics2DWorld* w = Physics2DWorld::Find();
    return w && !w->LayersCollide(a, b);
}

RaycastHit2D Physics2D::Raycast(const Vector2& origin, const Vector2& direction, float distance, uint32_t layerMask) {
    // Stays in its default state if the ray hits nothing, so callers can test its collider.
    RaycastHit2D hit;
    Physics2DWorld::Get().Raycast(origin, direction, distance, layerMask, &hit, 1, true);
    return hit;
}
int Physics2D::RaycastNonAlloc(const Vector2& origin, const Vector2& direction, RaycastHit2D* results, int capacity,
                               float distance, uint32_t layerMask) {
    return Physics2DWorld::Get().Raycast(origin, direction, distance, layerMask, results, capacity, false);
}
Collider2D* Physics2D::OverlapPoint(const Vector2& point, uint32_t layerMask) {
    Collider2D* c = nullptr;
    // The count decides the result: 0 gives nullptr, otherwise the single slot holds the collider
    // found.
    return Physics2DWorld::Get().OverlapPoint(point, layerMask, &c, 1) ? c : nullptr;
}
int Physics2D::OverlapPointNonAlloc(const Vector2& point, Collider2D** results, int capacity, uint32_t layerMask) {
    return Physics2DWorld::Get().OverlapPoint(point, layerMask, results, capacity);
}
Collider2D* Physics2D::OverlapCircle(const Vector2& center, float radius, uint32_t layerMask) {
    Collider2D* c = nullptr;
    return Physics2DWorld::Get().OverlapCircle(center, radius, layerMask, &c, 1) ? c : nullptr;
}
int Physics2D::OverlapCircleNonAlloc(const Vector2& center, float radius, Collider2D** results, int capacity,
                                     uint32_t layerMask) {
    return Physics2DWorld::Get().OverlapCircle(center, radius, layerMask, results, capacity);
}
void Physics2D::SyncTransforms() { Physics2DWorld::Get().Sync(); }

}  // namespace hearth
