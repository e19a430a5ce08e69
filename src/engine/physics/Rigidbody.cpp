/*
 * Lets game code set up and push a rigid body, passing each request on to the Bullet body that
 * PhysicsWorld keeps for it. A negative _slot means no body is registered: setters then only store
 * their values, forces are dropped and moves go straight to the transform. With a slot, most
 * settings are stored and reported to the world, which applies them at its next flush, while drag,
 * velocity, force and sleep calls act on the Bullet body at once. Bodies are fetched anew through
 * BodyOf on every call and no pointer is kept, since a flush may rebuild them.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/physics/PhysicsWorld.h"

namespace hearth {

namespace {

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
Vector3 Gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Guards the vector setters: one NaN or infinity handed to Bullet would spread through the solver
// to touching bodies, so the whole call is dropped and logged under the name in what.
bool Usable(const Vector3& v, const char* what) {
    if (Finite(v)) return true;
    Log::Error(std::string("Rigidbody.") + what + ": a value that is not a finite number is ignored");
    return false;
}

}  // namespace

void Rigidbody::OnEnabled() { PhysicsWorld::Get().Add(*this); }

void Rigidbody::OnDisabled() {
    // Find rather than Get, because Get would make a new physics world just to leave it again
    // during teardown.
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->Remove(*this);
}

void Rigidbody::OnTransformParentChanged() {
    // A new parent can change which body a collider belongs to, so attachments have to be resolved
    // again.
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->HierarchyChanged();
}

// Reports a stored setting to the world. Without a slot there is nothing to tell: the value waits
// in the field until the body is registered.
static void Changed(Rigidbody& rb, int slot) {
    if (slot < 0) return;
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->SettingsChanged(rb);
}

void Rigidbody::SetMass(float mass) {
    if (!std::isfinite(mass) || mass <= 0) {
        Log::Error("Rigidbody.SetMass: a mass must be a positive number; " + std::to_string(mass) + " is ignored");
        return;
    }
    // Clamped before the comparison, so setting 1e-9 twice stores 1e-7 once and the second call
    // causes no rebuild.
    mass = std::max(mass, 1e-7f);
    if (_mass == mass) return;
    _mass = mass;
    Changed(*this, _slot);
}

void Rigidbody::SetDrag(float drag) {
    // Negative and non-finite drag both become 0 instead of being refused as a bad mass is.
    drag = std::isfinite(drag) ? std::max(drag, 0.0f) : 0.0f;
    if (_drag == drag) return;
    _drag = drag;
    if (_slot < 0) return;
    // Bullet scales velocity by (1 - damping)^dt, so this damping gives a decay of exp(-drag * dt)
    // whatever the step length. Drag 1 becomes damping 0.632, and a 0.02 s step keeps about 98% of
    // the speed. setDamping takes both values together, so the angular one has to be passed again
    // unchanged.
    if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this)) b->setDamping(1 - std::exp(-_drag), 1 - std::exp(-_angularDrag));
}

void Rigidbody::SetAngularDrag(float drag) {
    drag = std::isfinite(drag) ? std::max(drag, 0.0f) : 0.0f;
    if (_angularDrag == drag) return;
    _angularDrag = drag;
    if (_slot < 0) return;
    if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this)) b->setDamping(1 - std::exp(-_drag), 1 - std::exp(-_angularDrag));
}

void Rigidbody::SetUseGravity(bool use) {
    if (_useGravity == use) return;
    _useGravity = use;
    Changed(*this, _slot);
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (_isKinematic == kinematic) return;
    _isKinematic = kinematic;
    Changed(*this, _slot);
}

void Rigidbody::SetConstraints(uint32_t constraints) {
    // Unknown bits are dropped before the comparison, so they can't trigger a rebuild on their
    // own.
    constraints &= RigidbodyConstraints::FreezeAll;
    if (_constraints == constraints) return;
    _constraints = constraints;
    Changed(*this, _slot);
}

// The simulation owns the velocity while a body exists; the stored field answers only without one.
Vector3 Rigidbody::Velocity() const {
    if (_slot >= 0)
        if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this)) return Gl(b->getLinearVelocity());
    return _velocity;
}

void Rigidbody::SetVelocity(const Vector3& velocity) {
    if (!Usable(velocity, "SetVelocity")) return;
    // Stored even for a kinematic or unregistered body, although only a dynamic one receives it
    // below.
    _velocity = velocity;
    if (_slot < 0) return;
    if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this); b && !_isKinematic) {
        // The linear factor is 0 on locked axes, so a velocity can't slip past a frozen position.
        b->setLinearVelocity(Bt(velocity) * b->getLinearFactor());
        // Bullet doesn't integrate a sleeping body, so without waking it the new velocity would
        // have no effect.
        b->activate(true);
    }
}

Vector3 Rigidbody::AngularVelocity() const {
    if (_slot >= 0)
        if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this)) return Gl(b->getAngularVelocity());
    return _angularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& velocity) {
    if (!Usable(velocity, "SetAngularVelocity")) return;
    _angularVelocity = velocity;
    if (_slot < 0) return;
    if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this); b && !_isKinematic) {
        b->setAngularVelocity(Bt(velocity) * b->getAngularFactor());
        b->activate(true);
    }
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    if (!Usable(force, "AddForce") || !Usable(position, "AddForceAtPosition")) return;
    if (_slot < 0 || _isKinematic) return;
    btRigidBody* b = PhysicsWorld::Get().BodyOf(*this);
    if (!b) return;
    // Bullet wants the offset from the centre of mass in world axes, not a world position; the
    // offset is what turns part of the push into spin.
    const btVector3 rel = Bt(position) - b->getCenterOfMassPosition();
    const btVector3 f = Bt(force);
    switch (mode) {
        case ForceMode::Force: b->applyForce(f, rel); break;
        // Multiplying by the mass cancels Bullet's division by it: 3 on a body of mass 2 is
        // applied as force 6 and accelerates it by 3. Force and Acceleration act over the step,
        // Impulse and VelocityChange at once.
        case ForceMode::Acceleration: b->applyForce(f * _mass, rel); break;
        case ForceMode::Impulse: b->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: b->applyImpulse(f * _mass, rel); break;
    }
    b->activate(true);
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (!Usable(force, "AddForce")) return;
    if (_slot < 0 || _isKinematic) return;
    btRigidBody* b = PhysicsWorld::Get().BodyOf(*this);
    if (!b) return;
    const btVector3 f = Bt(force);
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(f); break;
        case ForceMode::Acceleration: b->applyCentralForce(f * _mass); break;
        case ForceMode::Impulse: b->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: b->applyCentralImpulse(f * _mass); break;
    }
    b->activate(true);
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) { AddForce(GetTransform()->TransformDirection(force), mode); }

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (!Usable(torque, "AddTorque")) return;
    if (_slot < 0 || _isKinematic) return;
    btRigidBody* b = PhysicsWorld::Get().BodyOf(*this);
    if (!b) return;
    const btVector3 t = Bt(torque);
    // Acceleration and velocity change ignore the inertia: the angular velocity changes by t × dt or t.
    const btMatrix3x3 inertia = b->getInvInertiaTensorWorld().inverse();
    switch (mode) {
        case ForceMode::Force: b->applyTorque(t); break;
        case ForceMode::Acceleration: b->applyTorque(inertia * t); break;
        case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange: b->applyTorqueImpulse(inertia * t); break;
    }
    b->activate(true);
}

// Pushes the body at its point nearest the explosion, so an off-centre hit also spins it. The
// force falls off linearly to 0 at the radius; a radius of 0 or less means no limit and no
// falloff.
void Rigidbody::AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
    if (!std::isfinite(explosionForce) || !Usable(explosionPosition, "AddExplosionForce")) return;
    if (_slot < 0 || _isKinematic) return;
    btRigidBody* b = PhysicsWorld::Get().BodyOf(*this);
    if (!b) return;
    // The nearest point of the body's colliders to the explosion (its centre without any).
    Vector3 at = Gl(b->getCenterOfMassPosition());
    float nearest = glm::distance(at, explosionPosition);
    for (Collider* c : GetSceneObject()->GetComponentsInChildren<Collider>()) {
        // Triggers have no solid surface to push, and child colliders may belong to another body
        // further down the hierarchy.
        if (c->IsTrigger() || c->AttachedRigidbody() != this) continue;
        Vector3 p = c->ClosestPoint(explosionPosition);
        float d = glm::distance(p, explosionPosition);
        if (d < nearest) nearest = d, at = p;
    }
    if (explosionRadius > 0 && nearest > explosionRadius) return;
    // Lowering the source tilts only the direction upwards; reach and falloff still use the
    // distance to the real position.
    Vector3 from = explosionPosition - Vector3(0, upwardsModifier, 0);
    Vector3 dir = at - from;
    float len = glm::length(dir);
    // With the source on the point itself there is no direction to normalise, so the push goes
    // straight up.
    dir = len > 1e-6f ? dir / len : Vector3(0, 1, 0);
    // With radius 4 and the nearest point 1 away, 1 - 1/4 leaves 75% of the force.
    float falloff = explosionRadius > 0 ? 1 - nearest / explosionRadius : 1;
    AddForceAtPosition(dir * explosionForce * falloff, at, mode);
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (!Usable(position, "MovePosition")) return;
    if (_slot < 0) {
        GetTransform()->SetPosition(position);
        return;
    }
    // Only queued, so the transform doesn't show the new position on return. The null rotation
    // leaves that half of the move unrequested, which lets MovePosition and MoveRotation be used
    // separately.
    PhysicsWorld::Get().QueueMove(*this, &position, nullptr);
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (!std::isfinite(rotation.w) || !std::isfinite(rotation.x) || !std::isfinite(rotation.y) || !std::isfinite(rotation.z))
        return;
    if (_slot < 0) {
        GetTransform()->SetRotation(rotation);
        return;
    }
    PhysicsWorld::Get().QueueMove(*this, nullptr, &rotation);
}

Vector3 Rigidbody::Position() const { return GetTransform()->Position(); }
Quaternion Rigidbody::Rotation() const { return GetTransform()->Rotation(); }

bool Rigidbody::IsSleeping() const {
    if (_slot < 0) return false;
    btRigidBody* b = PhysicsWorld::Get().BodyOf(*this);
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
    if (_slot < 0 || _isKinematic) return;
    if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this)) {
        // Velocities are cleared before the state changes, so the body doesn't resume its old
        // motion when something wakes it.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    if (_slot < 0) return;
    if (btRigidBody* b = PhysicsWorld::Get().BodyOf(*this); b && !_isKinematic) b->activate(true);
}

// Returns the centre in local, unscaled units. A custom centre comes back as it was set, without a
// flush.
Vector3 Rigidbody::CenterOfMass() const {
    if (_customCenter) return _centerOfMass;
    if (_slot < 0) return Vector3(0);
    PhysicsWorld& w = PhysicsWorld::Get();
    // Pending collider or setting changes can move the computed centre, so they are built before
    // it is read.
    w.Flush();
    Vector3 s = GetTransform()->LossyScale();
    Vector3 offset = w.CenterOffset(*this);
    // CenterOffset is in world units, so the scale is divided out: an offset of 2 at scale 4 gives
    // 0.5. An axis scaled to 0 gives 0 instead of a division by zero.
    return Vector3(s.x != 0 ? offset.x / s.x : 0, s.y != 0 ? offset.y / s.y : 0, s.z != 0 ? offset.z / s.z : 0);
}

void Rigidbody::SetCenterOfMass(const Vector3& local) {
    if (!Usable(local, "SetCenterOfMass")) return;
    _customCenter = true;
    _centerOfMass = local;
    Changed(*this, _slot);
}

void Rigidbody::ResetCenterOfMass() {
    _customCenter = false;
    Changed(*this, _slot);
}

Vector3 Rigidbody::WorldCenterOfMass() const {
    const auto& w = GetTransform()->WorldPlacement();
    // The stored centre is local and needs the scale here, whereas CenterOffset below already
    // includes it and is only rotated.
    if (_slot < 0) return w.position + w.rotation * (_centerOfMass * w.scale);
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Flush();
    return w.position + w.rotation * world.CenterOffset(*this);
}

Vector3 Rigidbody::InertiaTensor() const {
    if (_customInertia || _slot < 0) return _inertia;
    PhysicsWorld& w = PhysicsWorld::Get();
    w.Flush();
    return w.ComputedInertia(*this);
}

void Rigidbody::SetInertiaTensor(const Vector3& inertia) {
    if (!Usable(inertia, "SetInertiaTensor")) return;
    _customInertia = true;
    // Negative components are raised to 0, so (1, -2, 3) is stored as (1, 0, 3).
    _inertia = glm::max(inertia, Vector3(0));
    Changed(*this, _slot);
}

void Rigidbody::ResetInertiaTensor() {
    _customInertia = false;
    Changed(*this, _slot);
}

}  // namespace hearth
