#pragma once
// Two drivers of the animator's IK pass (on the Animator's object, in a controller with an IK
// layer).
//
// IKFootRaycast puts each foot on the ground under it: a ray from a little above the animated
// foot down to a little below finds the ground; the foot goes there (raised by
// `_offsetFromGround`) and turns with the slope, facing the character's forward. A foot
// without ground in reach keeps its animated pose.
//
// IKLookAtForward turns the head toward a target that lies within an angle range of the
// character's look axis (in the side view's plane, about world z); the look eases in and out
// at `_weightSpeed` per second and follows a moving target smoothly.
#include <cstdint>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Physics.h"

namespace chimney {

class IKFootRaycast final : public hearth::Behaviour {
    HEARTH_COMPONENT(IKFootRaycast)

public:
    void SetInternalEnable(bool internalEnable) { _internalEnable = internalEnable; }
    bool InternalEnable() const { return _internalEnable; }
    void OnAnimatorIK(int layer) override;

    void DeclareFields(hearth::FieldList& f) override;

    bool _useAnimatorWeight = false;
    std::string _leftFootWeightName = "IKLeftFootWeight";
    std::string _rightFootWeightName = "IKRightFootWeight";
    uint32_t _layerMask = 1;
    float _findDistanceUp = 0.5f;
    float _findDistanceDown = 0.5f;
    float _offsetFromGround = 0;

private:
    void OnCreated() override;
    void PlaceFoot(hearth::Animator& animator, hearth::AvatarIKGoal goal, int weightId);

    bool _internalEnable = true;
    hearth::Ref<hearth::Animator> _animator;
    hearth::RaycastHit _hit;
    int _leftWeightId = 0, _rightWeightId = 0;
    bool _weightsChecked = false;
};

class IKLookAtForward final : public hearth::Behaviour {
    HEARTH_COMPONENT(IKLookAtForward)

public:
    void SetTarget(hearth::Transform* targetTransform) { _targetTransform = targetTransform; }
    hearth::Transform* Target() const { return _targetTransform.Get(); }
    void SetInternalEnable(bool internalEnable) { _internalEnable = internalEnable; }
    float Angle() const { return _angle; }
    float Weight() const { return _weight; }
    const hearth::Vector3& LookAtPosition() const { return _lookAtPosition; }
    void OnAnimatorIK(int layer) override;

    void DeclareFields(hearth::FieldList& f) override;

    hearth::Ref<hearth::Transform> _targetTransform;
    float _angleMin = -30;
    float _angleMax = 60;
    float _weightSpeed = 1;
    float _lookAtLerpRatio = 0.08f;

private:
    void OnCreated() override;

    bool _internalEnable = true;
    hearth::Ref<hearth::Animator> _animator;
    float _angle = 0;
    float _weight = 0;
    bool _lastTimeHaveTarget = false;
    hearth::Vector3 _lookAtPosition{0};
};

// The signed angle in degrees from `from` to `to` (0..180), negative when turning from one to
// the other goes clockwise about `axis`. Zero vectors give 0.
float SignedAngle(const hearth::Vector3& from, const hearth::Vector3& to, const hearth::Vector3& axis);
// A rotation whose +z is `forward` and whose +y is as close to `up` as it can be (left-handed,
// y up); `forward` along `up` turns about the up axis only.
hearth::Quaternion LookRotation(const hearth::Vector3& forward, const hearth::Vector3& up);

}  // namespace chimney
