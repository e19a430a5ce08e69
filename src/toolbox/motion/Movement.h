#pragma once
// Simple motions for scenery and followers.
//
// FollowObject: moves toward a target (plus an offset) on the axes it follows, keeping its
// starting coordinate on the others; it jumps there before its first frame, then closes
// `_lerpRatio` of the distance every frame after all updates (1: sticks to it).
// LinearMovement: drifts, spins and is scaled by vectors drawn from ranges when enabled.
// RotateAround2D: circles a centre in the x-y plane; angle 0 is straight above the centre and
// positive speeds (radians per second) turn clockwise.
#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/Transform.h"

namespace chimney {

class FollowObject final : public hearth::Behaviour {
    HEARTH_COMPONENT(FollowObject)

public:
    void SetTarget(hearth::Transform* target) { _targetTransform = target; }
    // Where the object is headed now (its own position without a target).
    hearth::Vector3 Goal() const;

    void DeclareFields(hearth::FieldList& f) override;

    hearth::Ref<hearth::Transform> _targetTransform;
    hearth::Vector3 _offset{0};
    float _lerpRatio = 1;
    bool _followX = true, _followY = true, _followZ = true;

private:
    void OnCreated() override;
    void OnStart() override;
    void OnLateUpdate() override;
    hearth::Vector3 _defaultPosition{0};
};

class LinearMovement final : public hearth::Behaviour {
    HEARTH_COMPONENT(LinearMovement)

public:
    const hearth::Vector3& MoveSpeed() const { return _moveSpeed; }
    const hearth::Vector3& RotateSpeed() const { return _rotateSpeed; }
    const hearth::Vector3& Scale() const { return _scale; }

    void DeclareFields(hearth::FieldList& f) override;

    hearth::Vector3 _minMoveSpeed{0}, _maxMoveSpeed{0};
    hearth::Vector3 _minRotateSpeed{0}, _maxRotateSpeed{0};
    hearth::Vector3 _minScale{1}, _maxScale{1};

private:
    void OnEnabled() override;
    void OnUpdate() override;
    hearth::Vector3 _moveSpeed{0}, _rotateSpeed{0}, _scale{1};
};

class RotateAround2D final : public hearth::Behaviour {
    HEARTH_COMPONENT(RotateAround2D)

public:
    float Radians() const { return _rad; }

    void DeclareFields(hearth::FieldList& f) override;

    hearth::Vector3 _center{0};
    float _radius = 1;
    float _speed = 1;       // radians per second
    float _startAngle = 0;  // degrees

private:
    void OnCreated() override;
    void OnUpdate() override;
    void Place();
    float _rad = 0;
};

}  // namespace chimney
