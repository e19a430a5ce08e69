#pragma once
// Canvases (the roots of interface trees), their scaling, and canvas groups.
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace hearth {

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// How a screen-space or world-space canvas is seen: the view-projection of the camera that
// shows it and the viewport in screen pixels. Supplied by whoever owns cameras (the
// renderer); an overlay canvas needs none.
struct CanvasView {
    Matrix4 viewProjection{1.0f};
    Vector3 cameraPosition{0};
    Vector3 cameraForward{0, 0, 1};
    bool valid = false;
};

class Canvas final : public Component {
    HEARTH_COMPONENT(Canvas)

public:
    CanvasRenderMode RenderMode() const { return _renderMode; }
    void SetRenderMode(CanvasRenderMode mode) { _renderMode = mode; }
    // Root canvases draw in ascending sort order (later ones on top); a nested canvas draws
    // with its parent unless it overrides the sorting.
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    bool OverrideSorting() const { return _overrideSorting; }
    void SetOverrideSorting(bool value) { _overrideSorting = value; }
    // Distance of a screen-space camera canvas in front of its camera.
    float PlaneDistance() const { return _planeDistance; }
    void SetPlaneDistance(float d) { _planeDistance = d; }
    // The camera view of a camera or world canvas (set by the renderer each frame).
    const CanvasView& View() const { return _view; }
    void SetView(const CanvasView& view) { _view = view; }
    // The camera a world canvas is seen through; the main camera when none is set.
    Camera* WorldCamera() const { return _worldCamera.Get(); }
    void SetWorldCamera(Camera* camera) { _worldCamera = Ref<Camera>(camera); }

    // Canvas units to screen pixels (set by a CanvasScaler, 1 without one).
    float ScaleFactor() const { return _scaleFactor; }
    void SetScaleFactor(float s);
    float ReferencePixelsPerUnit() const { return _referencePixelsPerUnit; }
    void SetReferencePixelsPerUnit(float v) { _referencePixelsPerUnit = v; }

    bool IsRootCanvas() const;
    Canvas* RootCanvas();
    // The sort order that places this canvas among the drawn layers.
    int EffectiveSortingOrder();
    RectTransform* GetRectTransform() const { return GetComponent<RectTransform>(); }

    // Sizes a root screen-space canvas to the screen: its rect covers the screen in canvas
    // units and its world space is screen pixels (origin at the bottom-left corner).
    void FitToScreen(int width, int height);

    void DeclareFields(FieldList& f) override {
        f("_renderMode", _renderMode)("_sortingOrder", _sortingOrder)("_overrideSorting", _overrideSorting)(
            "_planeDistance", _planeDistance)("_referencePixelsPerUnit", _referencePixelsPerUnit)("_worldCamera", _worldCamera);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    CanvasRenderMode _renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    int _sortingOrder = 0;
    bool _overrideSorting = false;
    float _planeDistance = 100.0f;
    float _scaleFactor = 1.0f;
    float _referencePixelsPerUnit = 100.0f;
    CanvasView _view;
    Ref<Camera> _worldCamera;
};

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };
enum class PhysicalUnit { Centimeters, Millimeters, Inches, Points, Picas };

// Sets its canvas's scale factor from the screen each frame.
class CanvasScaler final : public Component {
    HEARTH_COMPONENT(CanvasScaler)

public:
    CanvasScaleMode UiScaleMode = CanvasScaleMode::ConstantPixelSize;
    float ScaleFactor = 1.0f;                  // constant pixel size
    Vector2 ReferenceResolution{800, 600};     // scale with screen size
    ScreenMatchMode MatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float MatchWidthOrHeight = 0.0f;           // 0 width, 1 height, between: a balance
    PhysicalUnit Unit = PhysicalUnit::Points;  // constant physical size
    float FallbackScreenDpi = 96.0f;
    float DefaultSpriteDpi = 96.0f;
    float ReferencePixelsPerUnit = 100.0f;

    // The scale factor for a screen of that size and density.
    float ComputeScaleFactor(float width, float height, float dpi) const;
    // Applies the scale factor for the current screen to the canvas on this object.
    void Apply(int width, int height, float dpi);

    void DeclareFields(FieldList& f) override {
        f("UiScaleMode", UiScaleMode)("ScaleFactor", ScaleFactor)("ReferenceResolution", ReferenceResolution)(
            "MatchMode", MatchMode)("MatchWidthOrHeight", MatchWidthOrHeight)("Unit", Unit)(
            "FallbackScreenDpi", FallbackScreenDpi)("DefaultSpriteDpi", DefaultSpriteDpi)(
            "ReferencePixelsPerUnit", ReferencePixelsPerUnit);
    }
};

// Fades, disables and lets pointer hits through a whole subtree.
class CanvasGroup final : public Component {
    HEARTH_COMPONENT(CanvasGroup)

public:
    float Alpha = 1.0f;
    bool Interactable = true;
    bool BlocksRaycasts = true;
    bool IgnoreParentGroups = false;

    void DeclareFields(FieldList& f) override {
        f("Alpha", Alpha)("Interactable", Interactable)("BlocksRaycasts", BlocksRaycasts)(
            "IgnoreParentGroups", IgnoreParentGroups);
    }
};

// The combined effect of the canvas groups from an object up to its canvas.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const SceneObject& object);

}  // namespace hearth
