#include "ui/CameraRigs.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/input/Input.h"
#include "toolbox/helpers/Helper.h"

namespace chimney {

using hearth::Camera;
using hearth::Transform;
using hearth::Vector3;

hearth::Camera* CameraFit::Resolve(const hearth::Ref<hearth::Camera>& camera) {
    if (Camera* c = camera.Get()) return c;
    return Camera::Main();
}

float CameraFit::VisibleHeight(const Camera& camera, float worldZ) {
    if (camera.Orthographic()) return 2 * camera.OrthographicSize();
    const float depth = worldZ - camera.GetTransform()->Position().z;
    return depth * 2 * std::tan(glm::radians(camera.FieldOfView() * 0.5f));
}

float CameraFit::ScreenAspect() {
    const int w = hearth::Screen::Width(), h = hearth::Screen::Height();
    return w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 0.0f;
}

// ---- screen fitting

void AutoCameraOrthographicSize::Apply() {
    Camera* camera = _camera.Get();
    if (!camera) camera = GetComponent<Camera>();
    if (!camera || !camera->Orthographic()) return;
    const int w = hearth::Screen::Width(), h = hearth::Screen::Height();
    if (w <= 0 || h <= 0 || _defaultScreenRatio <= 0) return;  // minimised: keep the size
    const float r = static_cast<float>(std::max(w, h)) / static_cast<float>(std::min(w, h));
    if (_increaseSizeOnly && !(r > _defaultScreenRatio)) return;
    camera->SetOrthographicSize(r * _defaultSize / _defaultScreenRatio);
}

void AutoCameraFitArea::OnCreated() {
    if (Camera* camera = _camera.Get() ? _camera.Get() : GetComponent<Camera>())
        _designOrthographicSize = camera->OrthographicSize();
}

bool AutoCameraFitArea::Fit() {
    Camera* camera = _camera.Get() ? _camera.Get() : GetComponent<Camera>();
    if (!camera) camera = Camera::Main();
    const float aspect = CameraFit::ScreenAspect();
    if (!camera || aspect <= 0) return false;  // minimised: keep the placement
    Vector3 anchor(0);
    float depth = 0;  // the area's world z
    if (Transform* target = _target.Get()) {
        const Vector3 p = target->Position();
        anchor = Vector3(_followX ? p.x : 0, _followY ? p.y : 0, _followZ ? p.z : 0);
        depth = p.z;
    }
    const Vector3 design = anchor + _offset;
    const float margin = std::isfinite(_margin) ? std::max(0.0f, _margin) : 0.0f;
    const float areaW = std::abs(_areaMax.x - _areaMin.x), areaH = std::abs(_areaMax.y - _areaMin.y);
    const float padX = areaW * margin, padY = areaH * margin;
    const float minX = anchor.x + std::min(_areaMin.x, _areaMax.x) - padX, maxX = anchor.x + std::max(_areaMin.x, _areaMax.x) + padX;
    const float minY = anchor.y + std::min(_areaMin.y, _areaMax.y) - padY, maxY = anchor.y + std::max(_areaMin.y, _areaMax.y) + padY;
    const float needW = maxX - minX, needH = maxY - minY;
    if (!std::isfinite(needW) || !std::isfinite(needH) || !std::isfinite(design.x + design.y + design.z)) return false;

    // Where the designed view's centre meets the area's depth, and the half sizes of the view
    // there for a given distance (or orthographic size).
    const Vector3 forward = camera->GetTransform()->Forward();
    if (!(forward.z > 0.1f)) return false;  // not looking towards the area
    const float slopeX = forward.x / forward.z, slopeY = forward.y / forward.z;
    const float designDistance = depth - design.z;
    float halfH = 0;
    if (camera->Orthographic()) {
        const float size = std::max({_designOrthographicSize, needH * 0.5f, needW * 0.5f / aspect});
        camera->SetOrthographicSize(size);
        halfH = size;
        _extraDistance = size - _designOrthographicSize;
    } else {
        const float tanHalf = std::tan(glm::radians(camera->FieldOfView() * 0.5f));
        if (!(designDistance > 0) || !(tanHalf > 0)) return false;
        const float distance = std::max({designDistance, needH * 0.5f / tanHalf, needW * 0.5f / (tanHalf * aspect)});
        halfH = distance * tanHalf;
        _extraDistance = distance - designDistance;
    }
    const float halfW = halfH * aspect;
    const float distance = designDistance + (camera->Orthographic() ? 0.0f : _extraDistance);
    // Slide from the designed centre only as far as the area needs (the view is at least as
    // large as the area, so both bounds can be met).
    const float designCentreX = design.x + designDistance * slopeX, designCentreY = design.y + designDistance * slopeY;
    const float centreX = std::max(maxX - halfW, std::min(designCentreX, minX + halfW));
    const float centreY = std::max(maxY - halfH, std::min(designCentreY, minY + halfH));
    const Vector3 position = camera->Orthographic()
                                 ? Vector3(centreX - designDistance * slopeX, centreY - designDistance * slopeY, design.z)
                                 : Vector3(centreX - distance * slopeX, centreY - distance * slopeY, depth - distance);
    camera->GetTransform()->SetPosition(position);
    if (onFitted) {
        // A copy: the hook may replace itself or destroy this component.
        const std::function<void(float)> hook = onFitted;
        hook(_extraDistance);
    }
    return true;
}

bool AutoResizeBase::Resize() {
    Camera* camera = CameraFit::Resolve(_camera);
    const float aspect = CameraFit::ScreenAspect();
    if (!camera || aspect <= 0) return false;
    const float v = CameraFit::VisibleHeight(*camera, GetTransform()->Position().z);
    Vector3 scale;
    if (!ScaleFor(v * aspect, v, scale)) return false;
    GetTransform()->SetLocalScale(scale);
    return true;
}

bool AutoResizeQuad::ScaleFor(float w, float h, Vector3& scale) const {
    scale = Vector3(w, h, 1);
    return true;
}

bool AutoResizePlane::ScaleFor(float w, float h, Vector3& scale) const {
    scale = Vector3(w / 10, h / 10, 1);
    return true;
}

void AutoResizeSpriteBase::OnCreated() {
    if (!_spriteRenderer) _spriteRenderer = hearth::Ref<hearth::SpriteRenderer>(GetComponent<hearth::SpriteRenderer>());
}

bool AutoResizeSpriteBase::ScaleFor(float w, float h, Vector3& scale) const {
    hearth::SpriteRenderer* renderer = _spriteRenderer.Get();
    if (!renderer || !renderer->GetSprite()) return false;
    const hearth::Vector2 extents = renderer->GetSprite()->WorldSize() * 0.5f;
    if (extents.x <= 0 || extents.y <= 0) return false;
    switch (Fit()) {
        case ESpriteFit::Stretch: scale = Vector3(w / (2 * extents.x), h / (2 * extents.y), 1); break;
        case ESpriteFit::ByHeight: {
            const float s = h / (2 * extents.y);
            scale = Vector3(s, s, 1);
            break;
        }
        case ESpriteFit::ByWidth: {
            const float s = w / (2 * extents.x);
            scale = Vector3(s, s, 1);
            break;
        }
    }
    return true;
}

void AnchorObjectByCamera::Anchor() {
    Camera* camera = CameraFit::Resolve(_camera);
    if (!camera || camera->Aspect() <= 0) return;
    const float depth = GetTransform()->Position().z - camera->GetTransform()->Position().z;
    GetTransform()->SetPosition(camera->ViewportToWorldPoint(Vector3(_x, _y, depth)) + _offset);
}

void CameraTransparencySortMode::OnCreated() {
    if (Camera* camera = GetComponent<Camera>()) {
        camera->SetTransparencySortMode(_sortMode);
        camera->SetTransparencySortAxis(_sortAxis);
    }
}

// ---- facing the camera

void LookAtCamera::OnUpdate() {
    Camera* camera = CameraFit::Resolve(_camera);
    if (!camera) return;
    const Vector3 eye = camera->GetTransform()->Position();
    if (glm::length(eye - GetTransform()->Position()) < 1e-6f) return;  // no direction to face
    GetTransform()->LookAt(eye, _worldUp);
}

void CameraFacingBillboard::OnLateUpdate() {
    Camera* camera = CameraFit::Resolve(_camera);
    if (!camera) return;
    const hearth::Quaternion r = camera->GetTransform()->Rotation();
    GetTransform()->LookAt(GetTransform()->Position() + r * _forward, r * _up);
}

void LookAtCameraRelative::Tilt() {
    Camera* camera = CameraFit::Resolve(_camera);
    if (!camera || camera->Aspect() <= 0) return;
    const Vector3 v = camera->WorldToViewportPoint(GetTransform()->Position());
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    Vector3 angles = GetTransform()->LocalEulerAngles();
    if (_effectX) angles.x = _bottomAngle + std::clamp(v.y, 0.0f, 1.0f) * (_topAngle - _bottomAngle);
    if (_effectY) angles.y = _leftAngle + std::clamp(v.x, 0.0f, 1.0f) * (_rightAngle - _leftAngle);
    GetTransform()->SetLocalEulerAngles(angles);
}

void LookAtCameraRelativeFOV::OnCreated() {
    Camera* camera = CameraFit::Resolve(_camera);
    if (!camera) return;
    _verticalFOV = camera->FieldOfView();
    const float aspect = camera->Aspect() > 0 ? camera->Aspect() : 1.0f;
    _horizontalFOV = glm::degrees(2 * std::atan(std::tan(glm::radians(_verticalFOV) * 0.5f) * aspect));
    _bottomAngle = 0.5f * _verticalFOV * _ratioX;
    _topAngle = -0.5f * _verticalFOV * _ratioX;
    _leftAngle = -0.5f * _horizontalFOV * _ratioY;
    _rightAngle = 0.5f * _horizontalFOV * _ratioY;
}

// ---- the orbit rig

void OrbitCamera::DeclareFields(hearth::FieldList& f) {
    f("_offsetTransform", _offsetTransform)("_cameraTransform", _cameraTransform)("_targetTransform", _targetTransform)(
        "_offsetFromTarget", _offsetFromTarget)("_mouse", _mouse)("_rotateSpeed", _rotateSpeed)("_rotateLerpRatio",
                                                                                                 _rotateLerpRatio)(
        "_moveSpeed", _moveSpeed)("_moveLerpRatio", _moveLerpRatio)("_panSpeed", _panSpeed)("_minDistance", _minDistance)(
        "_maxDistance", _maxDistance)("_initPanX", _initPanX)("_initPanY", _initPanY)("_initDistance", _initDistance);
}

void OrbitCamera::Goals() {
    const Vector3 world = GetTransform()->EulerAngles();
    _targetRotSide = Helper::NormalizeAngle(world.y);
    _targetRotUp = Helper::NormalizeAngle(world.x);
    _targetDistance = _initDistance;
    _targetPanX = _initPanX;
    _targetPanY = _initPanY;
    _currentRotSide = _targetRotSide;
    _currentRotUp = _targetRotUp;
}

void OrbitCamera::OnCreated() {
    Transform* pan = _offsetTransform.Get();
    Transform* cam = _cameraTransform.Get();
    if (!pan || !cam) {
        hearth::Log::Warning("OrbitCamera on " + GetSceneObject()->GetName() + ": no pan object or camera");
        return;
    }
    _initPosition = GetTransform()->LocalPosition();
    _initEulerAngles = GetTransform()->LocalEulerAngles();
    _offsetInitPosition = pan->LocalPosition();
    _offsetInitEulerAngles = pan->LocalEulerAngles();
    _cameraInitPosition = cam->LocalPosition();
    _cameraInitEulerAngles = cam->LocalEulerAngles();
    Goals();
    hearth::SceneObject* helper = hearth::SceneObject::Create("Helper");
    helper->GetTransform()->SetParent(pan, false);
    helper->GetTransform()->SetLocalPosition(_cameraInitPosition);
    helper->GetTransform()->SetLocalEulerAngles(_cameraInitEulerAngles);
    _helperTransform = hearth::Ref<Transform>(helper->GetTransform());
}

void OrbitCamera::OnLateUpdate() {
    const bool rotating = hearth::Input::GetMouseButton(_mouse);
    const bool panning = hearth::Input::GetMouseButton(2);
    Drive(rotating, panning, hearth::Input::GetAxis("Mouse X"), hearth::Input::GetAxis("Mouse Y"),
          hearth::Input::GetAxis("Mouse ScrollWheel"));
}

void OrbitCamera::Drive(bool rotating, bool panning, float axisX, float axisY, float wheel) {
    Transform* target = _targetTransform.Get();
    Transform* pan = _offsetTransform.Get();
    Transform* cam = _cameraTransform.Get();
    Transform* helper = _helperTransform.Get();
    if (!target || !pan || !cam || !helper) return;
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    axisX = finite(axisX);
    axisY = finite(axisY);
    wheel = finite(wheel);
    if (rotating) {
        _targetRotSide += axisX * _rotateSpeed;
        _targetRotUp -= axisY * _rotateSpeed;
    }
    _targetDistance = std::clamp(_targetDistance * (1 - wheel * _moveSpeed), _minDistance, _maxDistance);
    if (panning) {
        _targetPanX -= axisX * _panSpeed;
        _targetPanY -= axisY * _panSpeed;
    }
    const float move = std::clamp(_moveLerpRatio, 0.0f, 1.0f), turn = std::clamp(_rotateLerpRatio, 0.0f, 1.0f);
    const Vector3 goal = target->Position() + _offsetFromTarget;
    GetTransform()->SetPosition(glm::mix(GetTransform()->Position(), goal, move));
    _currentRotSide += (_targetRotSide - _currentRotSide) * turn;
    _currentRotUp += (_targetRotUp - _currentRotUp) * turn;
    GetTransform()->SetRotation(hearth::Euler(Vector3(_currentRotUp, _currentRotSide, 0)));
    pan->SetLocalPosition(Vector3(_targetPanX, _targetPanY, 0));
    helper->SetLocalPosition(_cameraInitPosition);
    const Vector3 away = helper->Position() - goal;
    const float length = glm::length(away);
    const Vector3 direction = length > 0.00001f ? away / length : Vector3(0);
    helper->SetPosition(goal + direction * _targetDistance);
    cam->SetPosition(glm::mix(cam->Position(), helper->Position(), move));
}

void OrbitCamera::Back() {
    _targetRotSide = _targetRotSide >= 0 ? _initEulerAngles.y + 180 : _initEulerAngles.y - 180;
    _targetRotUp = _initEulerAngles.x;
    _currentRotSide = Helper::NormalizeAngle(_currentRotSide);
    _currentRotUp = Helper::NormalizeAngle(_currentRotUp);
}

void OrbitCamera::Side() {
    _targetRotSide = _targetRotSide >= 0 ? _initEulerAngles.y + 90 : _initEulerAngles.y - 270;
    _targetRotUp = _initEulerAngles.x;
    _currentRotSide = Helper::NormalizeAngle(_currentRotSide);
    _currentRotUp = Helper::NormalizeAngle(_currentRotUp);
}

void OrbitCamera::Default() {
    _targetRotSide = _initEulerAngles.y;
    _targetRotUp = _initEulerAngles.x;
    _targetDistance = -_cameraInitPosition.z;
    _targetPanX = 0;
    _targetPanY = 0;
    _currentRotSide = Helper::NormalizeAngle(_currentRotSide);
    _currentRotUp = Helper::NormalizeAngle(_currentRotUp);
}

void OrbitCamera::ResetAll() {
    GetTransform()->SetLocalPosition(_initPosition);
    GetTransform()->SetLocalEulerAngles(_initEulerAngles);
    if (Transform* pan = _offsetTransform.Get()) {
        pan->SetLocalPosition(_offsetInitPosition);
        pan->SetLocalEulerAngles(_offsetInitEulerAngles);
    }
    if (Transform* cam = _cameraTransform.Get()) {
        cam->SetLocalPosition(_cameraInitPosition);
        cam->SetLocalEulerAngles(_cameraInitEulerAngles);
    }
    Goals();
}

}  // namespace chimney
