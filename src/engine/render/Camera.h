#pragma once
// Cameras: perspective or orthographic views of the world onto the screen or a render
// texture. Screen coordinates are pixels from the bottom-left corner of the screen; viewport
// coordinates run 0..1 over the camera's rectangle; a screen or viewport point's z is the
// distance in world units in front of the camera.
#include <array>

#include "engine/Component.h"
#include "engine/render/Bounds.h"
#include "engine/render/Texture.h"

namespace hearth {

enum class CameraClearFlags : uint8_t { Skybox, SolidColor, Depth, Nothing };
enum class TransparencySortMode : uint8_t { Default, Perspective, Orthographic, CustomAxis };

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    bool Contains(const Vector2& p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

class Camera final : public Component {
    HEARTH_COMPONENT(Camera)

public:
    // The first enabled camera tagged "MainCamera"; null when there is none.
    static Camera* Main();
    // Every enabled camera, in drawing order (depth, then enabling order).
    static std::vector<Camera*> AllCameras();

    bool Orthographic() const { return _orthographic; }
    void SetOrthographic(bool o) { _orthographic = o; }
    // Vertical field of view in degrees (perspective), clamped to 0.01..179.
    float FieldOfView() const { return _fieldOfView; }
    void SetFieldOfView(float degrees);
    // Half the view's height in world units (orthographic).
    float OrthographicSize() const { return _orthographicSize; }
    void SetOrthographicSize(float size) { _orthographicSize = size; }
    float NearClipPlane() const { return _near; }
    void SetNearClipPlane(float n) { _near = n; }
    float FarClipPlane() const { return _far; }
    void SetFarClipPlane(float f) { _far = f; }
    CameraClearFlags ClearFlags() const { return _clearFlags; }
    void SetClearFlags(CameraClearFlags flags) { _clearFlags = flags; }
    const Color& BackgroundColor() const { return _background; }
    void SetBackgroundColor(const Color& c) { _background = c; }
    uint32_t CullingMask() const { return _cullingMask; }
    void SetCullingMask(uint32_t mask) { _cullingMask = mask; }
    float Depth() const { return _depth; }
    void SetDepth(float depth) { _depth = depth; }
    // Normalised viewport rectangle on the target (0..1).
    const Rect& ViewportRect() const { return _rect; }
    void SetViewportRect(const Rect& r) { _rect = r; }
    const RenderTexturePtr& TargetTexture() const { return _target; }
    void SetTargetTexture(RenderTexturePtr target) { _target = std::move(target); }
    TransparencySortMode GetTransparencySortMode() const { return _sortMode; }
    void SetTransparencySortMode(TransparencySortMode mode) { _sortMode = mode; }
    const Vector3& TransparencySortAxis() const { return _sortAxis; }
    void SetTransparencySortAxis(const Vector3& axis) { _sortAxis = axis; }
    // Sort key of a point for transparent drawing (larger draws first).
    float TransparencySortDistance(const Vector3& worldPoint) const;

    // The size of the target (screen or texture) and of the camera's rectangle on it.
    int TargetWidth() const;
    int TargetHeight() const;
    Rect PixelRect() const;
    int PixelWidth() const { return static_cast<int>(PixelRect().width); }
    int PixelHeight() const { return static_cast<int>(PixelRect().height); }
    // Width over height of the pixel rectangle (1 when empty); SetAspect overrides it.
    float Aspect() const;
    void SetAspect(float aspect) { _aspectOverride = aspect; }
    void ResetAspect() { _aspectOverride = 0; }

    // World to camera space (camera looks along +z, y up, left-handed), and the projection
    // into clip space (x, y, z in -1..1).
    Matrix4 WorldToCameraMatrix() const;
    Matrix4 ProjectionMatrix() const;
    Matrix4 ViewProjectionMatrix() const { return ProjectionMatrix() * WorldToCameraMatrix(); }

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the point (z ignored).
    Ray ScreenPointToRay(const Vector3& screen) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;
    std::array<Plane, 6> FrustumPlanes() const { return CalculateFrustumPlanes(ViewProjectionMatrix()); }

    // Draws this camera now (into its target or the screen), outside the frame's own pass.
    // Disabled cameras can render this way too.
    void Render();

    void DeclareFields(FieldList& f) override;
    int _registryIndex = -1;

private:
    void OnEnabled() override;
    void OnDisabled() override;
    bool _orthographic = false;
    float _fieldOfView = 60.0f;
    float _orthographicSize = 5.0f;
    float _near = 0.3f;
    float _far = 1000.0f;
    CameraClearFlags _clearFlags = CameraClearFlags::Skybox;
    Color _background{0.19f, 0.3f, 0.47f, 0.0f};
    uint32_t _cullingMask = 0xffffffffu;
    float _depth = 0;
    Rect _rect{0, 0, 1, 1};
    RenderTexturePtr _target;
    TransparencySortMode _sortMode = TransparencySortMode::Default;
    Vector3 _sortAxis{0, 0, 1};
    float _aspectOverride = 0;
};

}  // namespace hearth
