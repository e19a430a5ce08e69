#pragma once
// 2D joints between the Rigidbody2D on their object and a connected body (or a point of the
// world). Anchors are in the local space of their body's object; the connected anchor is
// taken where the anchor lies when the joint enters the simulation unless set by hand.
#include <limits>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace hearth {

class Rigidbody2D;
class Physics2DWorld;

class Joint2D : public Component {
public:
    Rigidbody2D* ConnectedBody() const { return _connectedBody.Get(); }
    void SetConnectedBody(Rigidbody2D* body);
    const Vector2& Anchor() const { return _anchor; }
    void SetAnchor(const Vector2& anchor);
    const Vector2& ConnectedAnchor() const { return _connectedAnchor; }
    void SetConnectedAnchor(const Vector2& anchor);
    bool AutoConfigureConnectedAnchor() const { return _autoConfigure; }
    void SetAutoConfigureConnectedAnchor(bool automatic);
    bool EnableCollision() const { return _enableCollision; }
    void SetEnableCollision(bool enable);
    float BreakForce() const { return _breakForce; }
    void SetBreakForce(float force);
    bool IsBroken() const { return _broken; }

    void DeclareFields(FieldList& f) override {
        f("_connectedBody", _connectedBody)("_anchor", _anchor)("_connectedAnchor", _connectedAnchor)(
            "_autoConfigure", _autoConfigure)("_enableCollision", _enableCollision)("_breakForce", _breakForce);
    }

    enum class Kind : uint8_t { Hinge, Spring, Distance, Fixed };
    virtual Kind GetKind() const = 0;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void Changed();

private:
    friend class Physics2DWorld;
    Ref<Rigidbody2D> _connectedBody;
    Vector2 _anchor{0};
    Vector2 _connectedAnchor{0};
    bool _autoConfigure = true;
    bool _enableCollision = false;
    float _breakForce = std::numeric_limits<float>::infinity();
    bool _broken = false;
    int _slot = -1;
};

// Rotation about the anchor, with optional limits (degrees) and motor (degrees per second,
// the largest torque).
class HingeJoint2D final : public Joint2D {
    HEARTH_COMPONENT(HingeJoint2D)

public:
    bool useLimits = false;
    float lowerAngle = 0, upperAngle = 0;
    bool useMotor = false;
    float motorSpeed = 0, maxMotorTorque = 10000;
    void Apply() { Changed(); }
    float JointAngle() const;
    Kind GetKind() const override { return Kind::Hinge; }
    void DeclareFields(FieldList& f) override {
        Joint2D::DeclareFields(f);
        f("useLimits", useLimits)("lowerAngle", lowerAngle)("upperAngle", upperAngle)("useMotor", useMotor)(
            "motorSpeed", motorSpeed)("maxMotorTorque", maxMotorTorque);
    }
};

// A spring holding the anchors `distance` apart (taken from their first placement with
// autoConfigureDistance), with a frequency (Hz) and damping ratio.
class SpringJoint2D final : public Joint2D {
    HEARTH_COMPONENT(SpringJoint2D)

public:
    bool autoConfigureDistance = true;
    float distance = 1;
    float dampingRatio = 0;
    float frequency = 1;
    void Apply() { Changed(); }
    Kind GetKind() const override { return Kind::Spring; }
    void DeclareFields(FieldList& f) override {
        Joint2D::DeclareFields(f);
        f("autoConfigureDistance", autoConfigureDistance)("distance", distance)("dampingRatio", dampingRatio)(
            "frequency", frequency);
    }
};

// A rigid rod holding the anchors `distance` apart, or at most that far with maxDistanceOnly.
class DistanceJoint2D final : public Joint2D {
    HEARTH_COMPONENT(DistanceJoint2D)

public:
    bool autoConfigureDistance = true;
    float distance = 1;
    bool maxDistanceOnly = false;
    void Apply() { Changed(); }
    Kind GetKind() const override { return Kind::Distance; }
    void DeclareFields(FieldList& f) override {
        Joint2D::DeclareFields(f);
        f("autoConfigureDistance", autoConfigureDistance)("distance", distance)("maxDistanceOnly", maxDistanceOnly);
    }
};

// Holds the two bodies in their placement when it entered the simulation (springy with a
// frequency above 0).
class FixedJoint2D final : public Joint2D {
    HEARTH_COMPONENT(FixedJoint2D)

public:
    float dampingRatio = 0;
    float frequency = 0;
    void Apply() { Changed(); }
    Kind GetKind() const override { return Kind::Fixed; }
    void DeclareFields(FieldList& f) override {
        Joint2D::DeclareFields(f);
        f("dampingRatio", dampingRatio)("frequency", frequency);
    }
};

}  // namespace hearth
