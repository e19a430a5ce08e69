#pragma once
// A 2D rigid body in the x-y plane. The simulation writes the object's x, y and rotation about
// z after every physics step; moving the transform by hand teleports the body.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/physics2d/Physics2D.h"

namespace hearth {

class Physics2DWorld;

enum class RigidbodyType2D : uint8_t { Dynamic, Kinematic, Static };

class Rigidbody2D final : public Component {
    HEARTH_COMPONENT(Rigidbody2D)

public:
    RigidbodyType2D BodyType() const { return _bodyType; }
    void SetBodyType(RigidbodyType2D type);
    // Mass (1 by default), or from the colliders' area × density with UseAutoMass.
    float Mass() const;
    void SetMass(float mass);
    bool UseAutoMass() const { return _useAutoMass; }
    void SetUseAutoMass(bool automatic);
    float GravityScale() const { return _gravityScale; }
    void SetGravityScale(float scale);
    float Drag() const { return _drag; }
    void SetDrag(float drag);
    float AngularDrag() const { return _angularDrag; }
    void SetAngularDrag(float drag);
    bool FreezeRotation() const { return _freezeRotation; }
    void SetFreezeRotation(bool freeze);

    Vector2 Velocity() const;
    void SetVelocity(const Vector2& velocity);
    // Degrees per second, counter-clockwise.
    float AngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);

    void AddForce(const Vector2& force, ForceMode2D mode = ForceMode2D::Force);
    void AddForceAtPosition(const Vector2& force, const Vector2& position, ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    void MovePosition(const Vector2& position);
    void MoveRotation(float degrees);
    Vector2 Position() const;
    float Rotation() const;  // degrees

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    void DeclareFields(FieldList& f) override {
        f("_bodyType", _bodyType)("_mass", _mass)("_useAutoMass", _useAutoMass)("_gravityScale", _gravityScale)(
            "_drag", _drag)("_angularDrag", _angularDrag)("_freezeRotation", _freezeRotation);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnTransformParentChanged() override;

private:
    friend class Physics2DWorld;
    RigidbodyType2D _bodyType = RigidbodyType2D::Dynamic;
    float _mass = 1;
    bool _useAutoMass = false;
    float _gravityScale = 1;
    float _drag = 0;
    float _angularDrag = 0.05f;
    bool _freezeRotation = false;
    Vector2 _velocity{0};
    float _angularVelocity = 0;
    int _slot = -1;
};

}  // namespace hearth
