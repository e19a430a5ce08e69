#pragma once
// Joints tie the Rigidbody on their object to a connected body, or to a fixed point of the
// world when none is connected. Anchors are in the local space of their body's object; with
// AutoConfigureConnectedAnchor (the default) the connected anchor is taken where the anchor
// lies when the joint enters the simulation. A joint whose force (or torque) exceeds its
// break force (torque) breaks: it leaves the simulation and its component is destroyed.
#include <limits>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace hearth {

class Rigidbody;
class PhysicsWorld;

class Joint : public Component {
public:
    Rigidbody* ConnectedBody() const;
    void SetConnectedBody(Rigidbody* body);
    const Vector3& Anchor() const { return _anchor; }
    void SetAnchor(const Vector3& anchor);
    const Vector3& ConnectedAnchor() const { return _connectedAnchor; }
    void SetConnectedAnchor(const Vector3& anchor);
    bool AutoConfigureConnectedAnchor() const { return _autoConfigure; }
    void SetAutoConfigureConnectedAnchor(bool automatic);
    // The joint's axis in the object's local space (hinge axis, twist axis).
    const Vector3& Axis() const { return _axis; }
    void SetAxis(const Vector3& axis);
    float BreakForce() const { return _breakForce; }
    void SetBreakForce(float force);
    float BreakTorque() const { return _breakTorque; }
    void SetBreakTorque(float torque);
    // Whether the two joined bodies collide with each other (false by default).
    bool EnableCollision() const { return _enableCollision; }
    void SetEnableCollision(bool enable);
    bool IsBroken() const { return _broken; }
    // Preprocessing (on by default) solves the joint rigidly: its error is taken out in full
    // every step. Off, the joint gives a little (its rows are softened), which keeps joints
    // that cannot all be met at once (a rope link's hinge and spring) from fighting and jittering.
    bool EnablePreprocessing() const { return _enablePreprocessing; }
    void SetEnablePreprocessing(bool enable);

    void DeclareFields(FieldList& f) override {
        f("_connectedBody", _connectedBody)("_anchor", _anchor)("_connectedAnchor", _connectedAnchor)(
            "_autoConfigure", _autoConfigure)("_axis", _axis)("_breakForce", _breakForce)("_breakTorque", _breakTorque)(
            "_enableCollision", _enableCollision)("_enablePreprocessing", _enablePreprocessing);
    }

    enum class Kind : uint8_t { Hinge, Spring, Fixed, Character };
    virtual Kind GetKind() const = 0;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void Changed();

private:
    friend class PhysicsWorld;
    Ref<Rigidbody> _connectedBody;
    Vector3 _anchor{0};
    Vector3 _connectedAnchor{0};
    bool _autoConfigure = true;
    Vector3 _axis{1, 0, 0};
    float _breakForce = std::numeric_limits<float>::infinity();
    float _breakTorque = std::numeric_limits<float>::infinity();
    bool _enableCollision = false;
    bool _enablePreprocessing = true;
    bool _broken = false;
    int _slot = -1;
};

struct JointLimits {
    float min = 0;  // degrees
    float max = 0;
    bool operator==(const JointLimits&) const = default;
};

struct JointMotor {
    float targetVelocity = 0;  // degrees per second
    float force = 0;           // the largest torque the motor applies
    bool operator==(const JointMotor&) const = default;
};

// Rotation about one axis through the anchor.
class HingeJoint final : public Joint {
    HEARTH_COMPONENT(HingeJoint)

public:
    bool UseLimits() const { return _useLimits; }
    void SetUseLimits(bool use);
    const JointLimits& Limits() const { return _limits; }
    void SetLimits(const JointLimits& limits);
    bool UseMotor() const { return _useMotor; }
    void SetUseMotor(bool use);
    const JointMotor& Motor() const { return _motor; }
    void SetMotor(const JointMotor& motor);
    // The hinge's angle in degrees, 0 where it entered the simulation.
    float Angle() const;
    Kind GetKind() const override { return Kind::Hinge; }
    void DeclareFields(FieldList& f) override {
        Joint::DeclareFields(f);
        f("_useLimits", _useLimits)("_limits", _limits)("_useMotor", _useMotor)("_motor", _motor);
    }

private:
    friend class PhysicsWorld;
    bool _useLimits = false;
    JointLimits _limits;
    bool _useMotor = false;
    JointMotor _motor;
};

// A spring between the two anchors: it pulls while they are farther apart than MaxDistance
// and pushes while they are closer than MinDistance (with Tolerance of slack), with the
// force spring × stretch + damper × the speed of stretching.
class SpringJoint final : public Joint {
    HEARTH_COMPONENT(SpringJoint)

public:
    float Spring() const { return _spring; }
    void SetSpring(float spring) { _spring = spring; }
    float Damper() const { return _damper; }
    void SetDamper(float damper) { _damper = damper; }
    float MinDistance() const { return _minDistance; }
    void SetMinDistance(float d) { _minDistance = d; }
    float MaxDistance() const { return _maxDistance; }
    void SetMaxDistance(float d) { _maxDistance = d; }
    float Tolerance() const { return _tolerance; }
    void SetTolerance(float t) { _tolerance = t; }
    Kind GetKind() const override { return Kind::Spring; }
    void DeclareFields(FieldList& f) override {
        Joint::DeclareFields(f);
        f("_spring", _spring)("_damper", _damper)("_minDistance", _minDistance)("_maxDistance", _maxDistance)(
            "_tolerance", _tolerance);
    }

private:
    float _spring = 10;
    float _damper = 0.2f;
    float _minDistance = 0;
    float _maxDistance = 0;
    float _tolerance = 0.025f;
};

// Holds the two bodies in the placement they had when it entered the simulation.
class FixedJoint final : public Joint {
    HEARTH_COMPONENT(FixedJoint)

public:
    Kind GetKind() const override { return Kind::Fixed; }
};

// A ball joint with a limited twist about the axis and a limited swing away from it: the
// links of ropes and ragdolls.
class CharacterJoint final : public Joint {
    HEARTH_COMPONENT(CharacterJoint)

public:
    const Vector3& SwingAxis() const { return _swingAxis; }
    void SetSwingAxis(const Vector3& axis);
    // Degrees. Twist: -twistLimit..twistLimit about the axis; swing: up to swing1 about the
    // swing axis and swing2 about the third axis.
    float TwistLimit() const { return _twistLimit; }
    void SetTwistLimit(float degrees);
    float Swing1Limit() const { return _swing1Limit; }
    void SetSwing1Limit(float degrees);
    float Swing2Limit() const { return _swing2Limit; }
    void SetSwing2Limit(float degrees);
    Kind GetKind() const override { return Kind::Character; }
    void DeclareFields(FieldList& f) override {
        Joint::DeclareFields(f);
        f("_swingAxis", _swingAxis)("_twistLimit", _twistLimit)("_swing1Limit", _swing1Limit)("_swing2Limit",
                                                                                            _swing2Limit);
    }

private:
    friend class PhysicsWorld;
    Vector3 _swingAxis{0, 1, 0};
    float _twistLimit = 20;
    float _swing1Limit = 40;
    float _swing2Limit = 40;
};

}  // namespace hearth
