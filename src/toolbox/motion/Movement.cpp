#include "toolbox/motion/Movement.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "toolbox/helpers/Helper.h"

namespace chimney {

namespace {
float Ratio(float r) { return std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 1.0f; }
float Step() {
    const float dt = hearth::Time::DeltaTime();
    return std::isfinite(dt) ? dt : 0.0f;
}
}  // namespace

// ---- FollowObject -----------------------------------------------------------------------

void FollowObject::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_targetTransform", _targetTransform)("_offset", _offset)("_lerpRatio", _lerpRatio);
    f("_followX", _followX)("_followY", _followY)("_followZ", _followZ);
}

void FollowObject::OnCreated() { _defaultPosition = GetTransform()->Position(); }

hearth::Vector3 FollowObject::Goal() const {
    const hearth::Transform* target = _targetTransform.Get();
    if (!target) return GetTransform()->Position();
    const hearth::Vector3 t = target->Position() + _offset;
    return {_followX ? t.x : _defaultPosition.x, _followY ? t.y : _defaultPosition.y, _followZ ? t.z : _defaultPosition.z};
}

void FollowObject::OnStart() {
    if (_targetTransform) GetTransform()->SetPosition(Goal());
}

void FollowObject::OnLateUpdate() {
    if (!_targetTransform) return;
    hearth::Transform* self = GetTransform();
    const hearth::Vector3 p = self->Position();
    self->SetPosition(p + (Goal() - p) * Ratio(_lerpRatio));
}

// ---- LinearMovement ---------------------------------------------------------------------

void LinearMovement::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_minMoveSpeed", _minMoveSpeed)("_maxMoveSpeed", _maxMoveSpeed)("_minRotateSpeed", _minRotateSpeed);
    f("_maxRotateSpeed", _maxRotateSpeed)("_minScale", _minScale)("_maxScale", _maxScale);
}

void LinearMovement::OnEnabled() {
    _moveSpeed = HelperRandom::Vector3(_minMoveSpeed, _maxMoveSpeed);
    _rotateSpeed = HelperRandom::Vector3(_minRotateSpeed, _maxRotateSpeed);
    _scale = HelperRandom::Vector3(_minScale, _maxScale);
    GetTransform()->SetLocalScale(_scale);
}

void LinearMovement::OnUpdate() {
    const float dt = Step();
    hearth::Transform* t = GetTransform();
    t->SetLocalPosition(t->LocalPosition() + _moveSpeed * dt);
    if (_rotateSpeed != hearth::Vector3(0))
        t->SetLocalEulerAngles(Helper::NormalizeAngle(t->LocalEulerAngles() + _rotateSpeed * dt));
}

// ---- RotateAround2D ---------------------------------------------------------------------

void RotateAround2D::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_center", _center)("_radius", _radius)("_speed", _speed)("_startAngle", _startAngle);
}

void RotateAround2D::OnCreated() {
    _rad = std::isfinite(_startAngle) ? _startAngle * glm::pi<float>() / 180.0f : 0.0f;
    Place();
}

void RotateAround2D::OnUpdate() {
    const float step = _speed * Step();
    if (std::isfinite(step)) _rad = std::remainder(_rad + step, glm::two_pi<float>());
    Place();
}

void RotateAround2D::Place() {
    GetTransform()->SetPosition(_center + _radius * hearth::Vector3(std::sin(_rad), std::cos(_rad), 0));
}

}  // namespace chimney
