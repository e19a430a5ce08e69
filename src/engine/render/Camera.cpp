/*
 * Turns a camera's settings and its object's transform into matrices, pixel rectangles and point
 * conversions, worked out on each call so that moves and resizes need no notification. Enabling
 * registers the camera with the render system, whose list the static lookups read. World points go
 * through camera space and clip space to the 0..1 viewport and then to pixels, while the way back
 * undoes the projection by hand. PixelRect feeds the screen conversions and, unless overridden,
 * the aspect ratio.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/render/RenderSystem.h"

namespace hearth {

Camera* Camera::Main() {
    RenderSystem* r = RenderSystem::Instance();
    if (!r) return nullptr;
    for (Camera* c : r->Cameras())
        if (c->GetSceneObject() && c->GetSceneObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::AllCameras() {
    RenderSystem* r = RenderSystem::Instance();
    if (!r) return {};
    std::vector<Camera*> out = r->Cameras();
    // Sorts a copy, leaving the registry's order alone. The stable sort keeps cameras of equal
    // depth in registry order.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->Depth() < b->Depth(); });
    return out;
}

void Camera::OnEnabled() { RenderSystem::Get().Register(this); }
void Camera::OnDisabled() {
    // Uses Instance rather than Get, so disabling a camera does nothing when there is no render
    // system.
    if (RenderSystem* r = RenderSystem::Instance()) r->Unregister(this);
}

void Camera::SetFieldOfView(float degrees) { _fieldOfView = std::clamp(degrees, 0.01f, 179.0f); }

void Camera::DeclareFields(FieldList& f) {
    f("_orthographic", _orthographic)("_fieldOfView", _fieldOfView)("_orthographicSize", _orthographicSize)(
        "_near", _near)("_far", _far)("_clearFlags", _clearFlags)("_background", _background)("_cullingMask", _cullingMask)(
        "_depth", _depth)("_rect", _rect)("_target", _target)("_sortMode", _sortMode)("_sortAxis", _sortAxis);
}

int Camera::TargetWidth() const { return _target ? _target->Width() : Screen::Width(); }
int Camera::TargetHeight() const { return _target ? _target->Height() : Screen::Height(); }

Rect Camera::PixelRect() const {
    const float tw = static_cast<float>(TargetWidth()), th = static_cast<float>(TargetHeight());
    // Clamps the edges, not the size, so a rectangle partly off the target is cut: x = -0.25 with
    // width 0.5 gives edges 0 and 0.25, a quarter of the target. A negative width ends up as 0
    // below.
    float x0 = std::clamp(_rect.x, 0.0f, 1.0f), y0 = std::clamp(_rect.y, 0.0f, 1.0f);
    float x1 = std::clamp(_rect.x + _rect.width, 0.0f, 1.0f), y1 = std::clamp(_rect.y + _rect.height, 0.0f, 1.0f);
    return Rect{x0 * tw, y0 * th, std::max(x1 - x0, 0.0f) * tw, std::max(y1 - y0, 0.0f) * th};
}

float Camera::Aspect() const {
    if (_aspectOverride > 0) return _aspectOverride;
    Rect r = PixelRect();
    return r.width > 0 && r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4 Camera::WorldToCameraMatrix() const {
    const Transform* t = GetTransform();
    // Leaves the transform's scale out on purpose of the view: a scaled object would otherwise
    // stretch what its camera shows.
    Matrix4 cameraToWorld = glm::translate(Matrix4(1), t->Position()) * glm::mat4_cast(t->Rotation());
    return glm::inverse(cameraToWorld);
}

Matrix4 Camera::ProjectionMatrix() const {
    const float aspect = Aspect();
    // Keeps near above zero and far beyond near, since equal planes, or a zero near plane in
    // perspective, would make the projection degenerate. The stored settings stay unchanged.
    const float n = std::max(_near, 1e-4f);
    const float f = std::max(_far, n + 1e-3f);
    if (_orthographic)
        return glm::orthoLH_NO(-_orthographicSize * aspect, _orthographicSize * aspect, -_orthographicSize, _orthographicSize, n, f);
    return glm::perspectiveLH_NO(glm::radians(_fieldOfView), aspect, n, f);
}

// The keys are only for comparing points under one camera and mode. Perspective gives a squared
// distance, which orders the same without a root; Orthographic gives depth along the view, and
// CustomAxis ignores where the camera is.
float Camera::TransparencySortDistance(const Vector3& p) const {
    const Transform* t = GetTransform();
    TransparencySortMode mode = _sortMode;
    if (mode == TransparencySortMode::Default) mode = _orthographic ? TransparencySortMode::Orthographic : TransparencySortMode::Perspective;
    switch (mode) {
        case TransparencySortMode::Perspective: {
            Vector3 d = p - t->Position();
            return glm::dot(d, d);
        }
        case TransparencySortMode::Orthographic: return glm::dot(p - t->Position(), t->Forward());
        case TransparencySortMode::CustomAxis: return glm::dot(p, _sortAxis);
        case TransparencySortMode::Default: break;
    }
    return 0;
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 camSpace = WorldToCameraMatrix() * Vector4(world, 1);
    Vector4 clip = ProjectionMatrix() * camSpace;
    // In perspective, w is the distance in front of the camera, so a point level with the camera
    // would divide by zero. Behind it w is negative and x and y come out mirrored, so callers
    // should check that z is positive.
    float w = std::fabs(clip.w) < 1e-8f ? 1e-8f : clip.w;
    return Vector3((clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, camSpace.z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    const float ndcX = v.x * 2 - 1, ndcY = v.y * 2 - 1;
    const float aspect = Aspect();
    Vector3 c;
    if (_orthographic) {
        c = Vector3(ndcX * _orthographicSize * aspect, ndcY * _orthographicSize, v.z);
    } else {
        // Half the view's height at distance 1. With a 60 degree field, aspect 1 and the point (1,
        // 0.5, 10), t is about 0.577, so c is about (5.77, 0, 10). At z = 0 every perspective
        // point falls on the camera's position.
        const float t = std::tan(glm::radians(_fieldOfView) * 0.5f);
        c = Vector3(ndcX * v.z * t * aspect, ndcY * v.z * t, v.z);
    }
    const Transform* tr = GetTransform();
    return tr->Position() + tr->Rotation() * c;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    Rect r = PixelRect();
    // An empty rectangle yields 0 instead of dividing by zero.
    return Vector3(r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z);
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    Rect r = PixelRect();
    return Vector3(r.x + v.x * r.width, r.y + v.y * r.height, v.z);
}

Ray Camera::ViewportPointToRay(const Vector3& v) const {
    // The ray starts on the near plane, so distances along it are measured from there and not from
    // the camera. Orthographic rays are parallel; perspective rays fan out from the camera's
    // position.
    Vector3 origin = ViewportToWorldPoint(Vector3(v.x, v.y, _near));
    if (_orthographic) return Ray(origin, GetTransform()->Forward());
    return Ray(origin, origin - GetTransform()->Position());
}

Ray Camera::ScreenPointToRay(const Vector3& s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

void Camera::Render() { RenderSystem::Get().RenderCamera(*this); }

}  // namespace hearth
