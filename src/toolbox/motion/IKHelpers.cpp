#include "toolbox/motion/IKHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace chimney {

float SignedAngle(const hearth::Vector3& from, const hearth::Vector3& to, const hearth::Vector3& axis) {
    const float lf = glm::length(from), lt = glm::length(to);
    if (!(lf > 1e-15f) || !(lt > 1e-15f)) return 0;
    const float c = std::clamp(glm::dot(from, to) / (lf * lt), -1.0f, 1.0f);
    const float angle = glm::degrees(std::acos(c));
    return glm::dot(axis, glm::cross(from, to)) < 0 ? -angle : angle;
}

hearth::Quaternion LookRotation(const hearth::Vector3& forward, const hearth::Vector3& up) {
    const float lf = glm::length(forward);
    if (!(lf > 1e-9f) || !std::isfinite(lf)) return hearth::IdentityRotation();
    const hearth::Vector3 f = forward / lf;
    hearth::Vector3 right = glm::cross(up, f);  // left-handed: x = y × z
    // Forward along up: any right angle to forward will do.
    if (glm::length(right) < 1e-6f) right = glm::cross(std::abs(f.x) < 0.9f ? hearth::Vector3(1, 0, 0) : hearth::Vector3(0, 0, 1), f);
    right = glm::normalize(right);
    const hearth::Vector3 u = glm::cross(f, right);
    return glm::normalize(glm::quat_cast(glm::mat3(right, u, f)));
}

// ---- IKFootRaycast ----------------------------------------------------------------------

void IKFootRaycast::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_useAnimatorWeight", _useAnimatorWeight)("_leftFootWeightName", _leftFootWeightName);
    f("_rightFootWeightName", _rightFootWeightName)("_layerMask", _layerMask)("_findDistanceUp", _findDistanceUp);
    f("_findDistanceDown", _findDistanceDown)("_offsetFromGround", _offsetFromGround);
}

void IKFootRaycast::OnCreated() {
    _animator = GetComponent<hearth::Animator>();
    _leftWeightId = hearth::Animator::StringToHash(_leftFootWeightName);
    _rightWeightId = hearth::Animator::StringToHash(_rightFootWeightName);
}

void IKFootRaycast::OnAnimatorIK(int) {
    hearth::Animator* animator = _animator.Get();
    if (!animator) _animator = animator = GetComponent<hearth::Animator>();
    if (!animator) return;
    if (!_internalEnable) {
        for (hearth::AvatarIKGoal goal : {hearth::AvatarIKGoal::LeftFoot, hearth::AvatarIKGoal::RightFoot}) {
            animator->SetIKPositionWeight(goal, 0);
            animator->SetIKRotationWeight(goal, 0);
        }
        return;
    }
    PlaceFoot(*animator, hearth::AvatarIKGoal::LeftFoot, _leftWeightId);
    PlaceFoot(*animator, hearth::AvatarIKGoal::RightFoot, _rightWeightId);
}

void IKFootRaycast::PlaceFoot(hearth::Animator& animator, hearth::AvatarIKGoal goal, int weightId) {
    float w = 1.0f;
    if (_useAnimatorWeight) {
        if (!_weightsChecked) {
            _weightsChecked = true;
            for (const std::string* name : {&_leftFootWeightName, &_rightFootWeightName})
                if (!animator.HasParameter(hearth::Animator::StringToHash(*name)))
                    hearth::Log::Warning("IKFootRaycast on '" + GetSceneObject()->GetName() +
                                         "': the controller has no float parameter '" + *name + "'; that foot stays as animated");
        }
        w = animator.HasParameter(weightId) ? animator.GetFloat(weightId) : 0.0f;
    }
    const hearth::Vector3 p = animator.GetIKPosition(goal);
    const float up = std::isfinite(_findDistanceUp) ? _findDistanceUp : 0.0f;
    const float reach = up + (std::isfinite(_findDistanceDown) ? _findDistanceDown : 0.0f);
    if (!(reach > 0) || !hearth::Physics::Raycast(p + hearth::Vector3(0, up, 0), hearth::Vector3(0, -1, 0), &_hit, reach,
                                                  _layerMask)) {
        // No ground in reach: the animated pose stands.
        animator.SetIKPositionWeight(goal, 0);
        animator.SetIKRotationWeight(goal, 0);
        return;
    }
    animator.SetIKPositionWeight(goal, w);
    animator.SetIKRotationWeight(goal, w);
    const float lift = std::isfinite(_offsetFromGround) ? _offsetFromGround : 0.0f;
    animator.SetIKPosition(goal, _hit.point + hearth::Vector3(0, lift, 0));
    const hearth::Vector3 n = _hit.normal;
    const hearth::Vector3 forward = GetTransform()->Forward();
    const float n2 = glm::dot(n, n);
    const hearth::Vector3 along = n2 < std::numeric_limits<float>::min() ? forward : forward - n * (glm::dot(forward, n) / n2);
    animator.SetIKRotation(goal, LookRotation(along, n2 < std::numeric_limits<float>::min() ? hearth::Vector3(0, 1, 0) : n));
}

// ---- IKLookAtForward --------------------------------------------------------------------

void IKLookAtForward::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_targetTransform", _targetTransform)("_angleMin", _angleMin)("_angleMax", _angleMax);
    f("_weightSpeed", _weightSpeed)("_lookAtLerpRatio", _lookAtLerpRatio);
}

void IKLookAtForward::OnCreated() { _animator = GetComponent<hearth::Animator>(); }

void IKLookAtForward::OnAnimatorIK(int) {
    hearth::Animator* animator = _animator.Get();
    if (!animator) _animator = animator = GetComponent<hearth::Animator>();
    if (!animator) return;
    float step = hearth::Time::DeltaTime() * _weightSpeed;
    if (!std::isfinite(step)) step = 0;
    if (hearth::Transform* target = _targetTransform.Get()) {
        const hearth::Vector3 goal = target->Position();
        if (_lastTimeHaveTarget) {
            const float t = std::clamp(_lookAtLerpRatio, 0.0f, 1.0f);
            _lookAtPosition += (goal - _lookAtPosition) * (std::isfinite(t) ? t : 1.0f);
        } else {
            _lookAtPosition = goal;
        }
        _lastTimeHaveTarget = true;
        animator->SetLookAtPosition(_lookAtPosition);
        bool active = false;
        if (_internalEnable) {
            const hearth::Transform* self = GetTransform();
            const hearth::Vector3 forward = self->Rotation() * animator->LookAxis();
            _angle = SignedAngle(_lookAtPosition - self->Position(), forward, hearth::Vector3(0, 0, 1));
            active = _angleMin <= _angle && _angle <= _angleMax;
        }
        _weight += active ? step : -step;
    } else {
        _weight -= step;
        _lastTimeHaveTarget = false;
    }
    _weight = std::clamp(_weight, 0.0f, 1.0f);
    animator->SetLookAtWeight(_weight);
}

}  // namespace chimney
