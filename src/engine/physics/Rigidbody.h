#pragma once
// A rigid body: the object (with its colliders and those of children without a body of their
// own) moves under the simulation. The simulation writes the object's world placement after
// every physics step; moving the transform by hand teleports the body (keeping its velocity).
// A kinematic body is moved only by its transform (it follows a moving parent) or by
// MovePosition / MoveRotation, and pushes dynamic bodies out of its way.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/physics/Physics.h"

namespace hearth {

class PhysicsWorld;

namespace RigidbodyConstraints {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t FreezePositionX = 1u << 1;
inline constexpr uint32_t FreezePositionY = 1u << 2;
inline constexpr uint32_t FreezePositionZ = 1u << 3;
inline constexpr uint32_t FreezeRotationX = 1u << 4;
inline constexpr uint32_t FreezeRotationY = 1u << 5;
inline constexpr uint32_t FreezeRotationZ = 1u << 6;
inline constexpr uint32_t FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
inline constexpr uint32_t FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
inline constexpr uint32_t FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidbodyConstraints

class Rigidbody final : public Component {
    HEARTH_COMPONENT(Rigidbody)

public:
    // Mass (1 by default): positive; smaller than 1e-7 is raised to it, zero, negative or not a
    // number is refused with an error.
    float Mass() const { return _mass; }
    void SetMass(float mass);
    // Linear and angular drag: the velocity loses the fraction 1 - e^(-drag × t) over t seconds.
    float Drag() const { return _drag; }
    void SetDrag(float drag);
    float AngularDrag() const { return _angularDrag; }
    void SetAngularDrag(float drag);
    bool UseGravity() const { return _useGravity; }
    void SetUseGravity(bool use);
    bool IsKinematic() const { return _isKinematic; }
    void SetKinematic(bool kinematic);
    // RigidbodyConstraints flags: frozen world axes of motion and rotation.
    uint32_t Constraints() const { return _constraints; }
    void SetConstraints(uint32_t constraints);

    Vector3 Velocity() const;
    void SetVelocity(const Vector3& velocity);
    // Radians per second about each world axis.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(const Vector3& velocity);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    // A force of explosionForce at the explosion, falling off linearly to 0 at the radius
    // (radius 0: no fall-off), applied at the body's nearest point, pointing away from the
    // explosion lifted by upwardsModifier below it.
    void AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                           float upwardsModifier = 0, ForceMode mode = ForceMode::Force);

    // Kinematic bodies travel there during the next step (touching what lies between);
    // dynamic ones are placed there.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);
    Vector3 Position() const;
    Quaternion Rotation() const;

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    // Centre of mass in the object's local space: computed from the colliders unless set.
    Vector3 CenterOfMass() const;
    void SetCenterOfMass(const Vector3& local);
    void ResetCenterOfMass();
    Vector3 WorldCenterOfMass() const;
    // The diagonal inertia tensor about the centre of mass: computed unless set.
    Vector3 InertiaTensor() const;
    void SetInertiaTensor(const Vector3& inertia);
    void ResetInertiaTensor();

    void DeclareFields(FieldList& f) override {
        f("_mass", _mass)("_drag", _drag)("_angularDrag", _angularDrag)("_useGravity", _useGravity)(
            "_isKinematic", _isKinematic)("_constraints", _constraints);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnTransformParentChanged() override;

private:
    friend class PhysicsWorld;
    float _mass = 1;
    float _drag = 0;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    uint32_t _constraints = 0;
    // Run-time state kept while the body is out of the simulation.
    Vector3 _velocity{0};
    Vector3 _angularVelocity{0};
    bool _customCenter = false;
    Vector3 _centerOfMass{0};
    bool _customInertia = false;
    Vector3 _inertia{1, 1, 1};
    int _slot = -1;
};

}  // namespace hearth
