#pragma once
// Components that fit objects to the camera and the screen: an orthographic size that widens
// on long screens, backgrounds stretched over the view, objects pinned to a viewport point,
// objects facing the camera or tilting with their place in the view, the transparency sort
// set-up, and an orbit rig driven by the mouse. Each takes the main camera when none is set.
//
// A screen or camera without a size (a minimised window) changes nothing: the components
// keep what they had until there is a size again.
#include <functional>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"

namespace chimney {

namespace CameraFit {
// The camera to use: the given one, else the main camera; null when there is none.
hearth::Camera* Resolve(const hearth::Ref<hearth::Camera>& camera);
// The view's height at the depth of `worldZ` (the camera looking along +z): twice the
// orthographic size, or the perspective frustum's height there.
float VisibleHeight(const hearth::Camera& camera, float worldZ);
// Screen width over height; 0 while either is 0.
float ScreenAspect();
}  // namespace CameraFit

// When created, for an orthographic camera: size = r x _defaultSize / _defaultScreenRatio with
// r the longer screen side over the shorter; with _increaseSizeOnly only when r is above
// _defaultScreenRatio.
class AutoCameraOrthographicSize final : public hearth::Behaviour {
    HEARTH_COMPONENT(AutoCameraOrthographicSize)
public:
    float _defaultSize = 5;
    float _defaultScreenRatio = 16.0f / 9.0f;
    bool _increaseSizeOnly = true;
    hearth::Ref<hearth::Camera> _camera;
    void DeclareFields(hearth::FieldList& f) override {
        f("_defaultSize", _defaultSize)("_defaultScreenRatio", _defaultScreenRatio)("_increaseSizeOnly", _increaseSizeOnly)(
            "_camera", _camera);
    }
    void Apply();

protected:
    void OnCreated() override { Apply(); }
};

// Once before the first frame: stretches the object over the camera's view at its depth.
class AutoResizeBase : public hearth::Behaviour {
public:
    hearth::Ref<hearth::Camera> _camera;
    void DeclareFields(hearth::FieldList& f) override { f("_camera", _camera); }
    // Sets the scale now; false when there is no camera or no screen size.
    bool Resize();

protected:
    void OnStart() override { Resize(); }
    // The local scale for a view of width w and height h at the object's depth.
    virtual bool ScaleFor(float w, float h, hearth::Vector3& scale) const = 0;
};

class AutoResizeQuad final : public AutoResizeBase {
    HEARTH_COMPONENT(AutoResizeQuad)
protected:
    bool ScaleFor(float w, float h, hearth::Vector3& scale) const override;
};

// For the 10 x 10 plane primitive.
class AutoResizePlane final : public AutoResizeBase {
    HEARTH_COMPONENT(AutoResizePlane)
protected:
    bool ScaleFor(float w, float h, hearth::Vector3& scale) const override;
};

enum class ESpriteFit : uint8_t { Stretch, ByHeight, ByWidth };

class AutoResizeSpriteBase : public AutoResizeBase {
public:
    hearth::Ref<hearth::SpriteRenderer> _spriteRenderer;
    void DeclareFields(hearth::FieldList& f) override {
        AutoResizeBase::DeclareFields(f);
        f("_spriteRenderer", _spriteRenderer);
    }

protected:
    void OnCreated() override;
    bool ScaleFor(float w, float h, hearth::Vector3& scale) const override;
    virtual ESpriteFit Fit() const = 0;
};

class AutoResizeSprite final : public AutoResizeSpriteBase {
    HEARTH_COMPONENT(AutoResizeSprite)
protected:
    ESpriteFit Fit() const override { return ESpriteFit::Stretch; }
};
class AutoResizeSpriteByHeight final : public AutoResizeSpriteBase {
    HEARTH_COMPONENT(AutoResizeSpriteByHeight)
protected:
    ESpriteFit Fit() const override { return ESpriteFit::ByHeight; }
};
class AutoResizeSpriteByWidth final : public AutoResizeSpriteBase {
    HEARTH_COMPONENT(AutoResizeSpriteByWidth)
protected:
    ESpriteFit Fit() const override { return ESpriteFit::ByWidth; }
};

// Every frame, after all frame updates: a camera that follows a target and keeps an area
// round it in view on any screen shape. `_offset` is the camera's place relative to the
// target as designed (for a screen as wide as the design or wider, where the area is in view
// by itself); `_areaMin`..`_areaMax` is the area that must stay visible, in x and y relative to
// the target, at the target's depth, with `_margin` (a share of its size) kept free round it.
// On a narrower screen the camera steps back just as far as the area needs (a perspective
// camera; an orthographic one grows its size instead) and slides across or up only as far as
// it needs, so a portrait screen shows the area across its whole width rather than the whole
// designed view small in its middle. Only the axes `_followX`, `_followY`, `_followZ` of the
// target's position are followed; without a target the offset and the area are in world space.
// The camera is taken to look along +z, as the screen fitting above; a tilt of a few degrees
// spreads the area's nearer edge a few thousandths wider than fitted, which the margin covers.
// A damaged setting (a NaN corner) leaves the camera where it is; a NaN margin counts as 0.
class AutoCameraFitArea final : public hearth::Behaviour {
    HEARTH_COMPONENT(AutoCameraFitArea)
public:
    hearth::Ref<hearth::Camera> _camera;  // the camera on the same object when not set
    hearth::Ref<hearth::Transform> _target;
    bool _followX = true, _followY = false, _followZ = false;
    hearth::Vector3 _offset{0, 0, -10};
    hearth::Vector2 _areaMin{-1, -1}, _areaMax{1, 1};
    float _margin = 0.04f;
    void DeclareFields(hearth::FieldList& f) override {
        f("_camera", _camera)("_target", _target)("_followX", _followX)("_followY", _followY)("_followZ", _followZ)(
            "_offset", _offset)("_areaMin", _areaMin)("_areaMax", _areaMax)("_margin", _margin);
    }
    // Places the camera now; false (the camera left where it is) without a camera, without a
    // screen size, or with an offset that puts the area behind the camera.
    bool Fit();
    // How much farther from the area than designed the camera stands now (0 on wide screens);
    // for an orthographic camera, how much taller than designed its view is.
    float ExtraDistance() const { return _extraDistance; }
    // Called after every placement with ExtraDistance() (to step fog or effects back with it).
    std::function<void(float)> onFitted;

protected:
    void OnCreated() override;
    void OnLateUpdate() override { Fit(); }

private:
    float _designOrthographicSize = 0;
    float _extraDistance = 0;
};

// Every frame: the object sits at viewport point (_x, _y) at its own depth, plus _offset.
class AnchorObjectByCamera final : public hearth::Behaviour {
    HEARTH_COMPONENT(AnchorObjectByCamera)
public:
    float _x = 0.5f, _y = 0.5f;
    hearth::Ref<hearth::Camera> _camera;
    hearth::Vector3 _offset{0, 0, 0};
    void DeclareFields(hearth::FieldList& f) override { f("_x", _x)("_y", _y)("_camera", _camera)("_offset", _offset); }
    void Anchor();

protected:
    void OnUpdate() override { Anchor(); }
};

// When created: the transparency sort mode and axis of the camera on the same object.
class CameraTransparencySortMode final : public hearth::Behaviour {
    HEARTH_COMPONENT(CameraTransparencySortMode)
public:
    hearth::TransparencySortMode _sortMode = hearth::TransparencySortMode::CustomAxis;
    hearth::Vector3 _sortAxis{-0.001f, 0, 1};
    void DeclareFields(hearth::FieldList& f) override { f("_sortMode", _sortMode)("_sortAxis", _sortAxis); }

protected:
    void OnCreated() override;
};

// Every frame: the forward axis points at the camera.
class LookAtCamera final : public hearth::Behaviour {
    HEARTH_COMPONENT(LookAtCamera)
public:
    hearth::Ref<hearth::Camera> _camera;
    hearth::Vector3 _worldUp{0, 1, 0};
    void DeclareFields(hearth::FieldList& f) override { f("_camera", _camera)("_worldUp", _worldUp); }

protected:
    void OnUpdate() override;
};

// After the frame's updates: turned parallel to the camera's view.
class CameraFacingBillboard final : public hearth::Behaviour {
    HEARTH_COMPONENT(CameraFacingBillboard)
public:
    hearth::Ref<hearth::Camera> _camera;
    hearth::Vector3 _forward{0, 0, 1}, _up{0, 1, 0};
    void DeclareFields(hearth::FieldList& f) override { f("_camera", _camera)("_forward", _forward)("_up", _up); }

protected:
    void OnLateUpdate() override;
};

// Every frame: the local x angle runs from _bottomAngle (bottom of the view) to _topAngle
// (top), the y angle from _leftAngle to _rightAngle, by the object's viewport position
// (clamped to the view); z is kept.
class LookAtCameraRelative : public hearth::Behaviour {
    HEARTH_COMPONENT(LookAtCameraRelative)
public:
    hearth::Ref<hearth::Camera> _camera;
    bool _effectX = true;
    float _bottomAngle = 20, _topAngle = -20;
    bool _effectY = false;
    float _leftAngle = -20, _rightAngle = 20;
    void DeclareFields(hearth::FieldList& f) override {
        f("_camera", _camera)("_effectX", _effectX)("_bottomAngle", _bottomAngle)("_topAngle", _topAngle)("_effectY", _effectY)(
            "_leftAngle", _leftAngle)("_rightAngle", _rightAngle);
    }
    void Tilt();

protected:
    void OnUpdate() override { Tilt(); }
};

// The same, with the angles taken from the camera's fields of view when created.
class LookAtCameraRelativeFOV final : public LookAtCameraRelative {
    HEARTH_COMPONENT(LookAtCameraRelativeFOV)
public:
    float _ratioX = 1, _ratioY = 1;
    float _verticalFOV = 0, _horizontalFOV = 0;
    void DeclareFields(hearth::FieldList& f) override {
        LookAtCameraRelative::DeclareFields(f);
        f("_ratioX", _ratioX)("_ratioY", _ratioY);
    }

protected:
    void OnCreated() override;
};

// An orbit rig: this object (the pivot) follows the target and turns, _offsetTransform under
// it pans, and _cameraTransform is eased towards a "Helper" point at the goal distance.
// Mouse button _mouse turns, the wheel zooms, the middle button pans.
class OrbitCamera final : public hearth::Behaviour {
    HEARTH_COMPONENT(OrbitCamera)
public:
    hearth::Ref<hearth::Transform> _offsetTransform, _cameraTransform, _targetTransform;
    hearth::Vector3 _offsetFromTarget{0, 0, 0};
    int _mouse = 1;
    float _rotateSpeed = 10, _rotateLerpRatio = 0.08f;
    float _moveSpeed = 2, _moveLerpRatio = 0.08f;
    float _panSpeed = 1;
    float _minDistance = 0.8f, _maxDistance = 8.8f;
    float _initPanX = 0, _initPanY = 0, _initDistance = 4;

    void DeclareFields(hearth::FieldList& f) override;

    void Back();
    void Side();
    void Default();
    void ResetAll();
    // One frame of the rig with these input axes (what the late update does with the mouse).
    void Drive(bool rotating, bool panning, float axisX, float axisY, float wheel);

    float TargetDistance() const { return _targetDistance; }
    float TargetRotSide() const { return _targetRotSide; }
    float TargetRotUp() const { return _targetRotUp; }
    float CurrentRotSide() const { return _currentRotSide; }
    hearth::Transform* Helper() const { return _helperTransform.Get(); }

protected:
    void OnCreated() override;
    void OnLateUpdate() override;

private:
    void Goals();
    hearth::Vector3 _initPosition{0}, _initEulerAngles{0}, _offsetInitPosition{0}, _offsetInitEulerAngles{0},
        _cameraInitPosition{0}, _cameraInitEulerAngles{0};
    float _targetRotSide = 0, _targetRotUp = 0, _targetDistance = 4, _targetPanX = 0, _targetPanY = 0;
    float _currentRotSide = 0, _currentRotUp = 0;
    hearth::Ref<hearth::Transform> _helperTransform;
};

}  // namespace chimney
