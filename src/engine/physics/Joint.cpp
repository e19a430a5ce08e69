#include "engine/physics/Joint.h"

#include <cmath>

#include "engine/physics/PhysicsWorld.h"

namespace hearth {

void Joint::OnEnabled() { PhysicsWorld::Get().Add(*this); }

void Joint::OnDisabled() {
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->Remove(*this);
}

void Joint::Changed() {
    // Without a slot the world has no record of the joint to update.
    if (_slot < 0) return;
    if (PhysicsWorld* w = PhysicsWorld::Find()) w->SettingsChanged(*this);
}

Rigidbody* Joint::ConnectedBody() const { return _connectedBody.Get(); }

void Joint::SetConnectedBody(Rigidbody* body) {
    // Choosing the same body again is dropped here, whereas the other setters report even an
    // unchanged value.
    if (_connectedBody.Get() == body) return;
    _connectedBody = body;
    Changed();
}

void Joint::SetAnchor(const Vector3& anchor) {
    _anchor = anchor;
    Changed();
}

void Joint::SetConnectedAnchor(const Vector3& anchor) {
    _connectedAnchor = anchor;
    Changed();
}

void Joint::SetAutoConfigureConnectedAnchor(bool automatic) {
    _autoConfigure = automatic;
    Changed();
}

void Joint::SetAxis(const Vector3& axis) {
    _axis = axis;
    Changed();
}

void Joint::SetBreakForce(float force) {
    // NaN turns into infinity, the default, which no finite force can exceed, so the joint does
    // not break from force.
    _breakForce = std::isnan(force) ? std::numeric_limits<float>::infinity() : force;
    Changed();
}

void Joint::SetBreakTorque(float torque) {
    _breakTorque = std::isnan(torque) ? std::numeric_limits<float>::infinity() : torque;
    Changed();
}

void Joint::SetEnableCollision(bool enable) {
    _enableCollision = enable;
    Changed();
}

void Joint::SetEnablePreprocessing(bool enable) {
    _enablePreprocessing = enable;
    Changed();
}

void HingeJoint::SetUseLimits(bool use) {
    _useLimits = use;
    Changed();
}

void HingeJoint::SetLimits(const JointLimits& limits) {
    _limits = limits;
    Changed();
}

void HingeJoint::SetUseMotor(bool use) {
    _useMotor = use;
    Changed();
}

void HingeJoint::SetMotor(const JointMotor& motor) {
    _motor = motor;
    Changed();
}

float HingeJoint::Angle() const {
    PhysicsWorld* w = PhysicsWorld::Find();
    // Without a world there is no simulated hinge to measure, so the angle reads 0.
    return w ? w->HingeAngle(*this) : 0.0f;
}

void CharacterJoint::SetSwingAxis(const Vector3& axis) {
    _swingAxis = axis;
    Changed();
}

void CharacterJoint::SetTwistLimit(float degrees) {
    _twistLimit = degrees;
    Changed();
}

void CharacterJoint::SetSwing1Limit(float degrees) {
    _swing1Limit = degrees;
    Changed();
}

void CharacterJoint::SetSwing2Limit(float degrees) {
    _swing2Limit = degrees;
    Changed();
}

}  // namespace hearth
