/*
 * Scales and places canvases and combines the settings of the groups above an object.
 * CanvasScaler::Apply stores a scale factor in its canvas, and FitToScreen later divides the
 * screen size by that stored value, so scaling has to come first for the rect to match the current
 * screen. Root tests walk up the parents and decide which canvases get scaled, whose sorting order
 * counts and where the group walk ends.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/UiSystem.h"

namespace hearth {

void Canvas::SetScaleFactor(float s) {
    if (!(s > 0.0f) || !std::isfinite(s)) return;  // a zero or broken screen keeps the last scale
    _scaleFactor = s;
}

// Inactive or disabled canvases above do not count, so a nested canvas becomes a root while the
// outer ones are off.
bool Canvas::IsRootCanvas() const {
    for (Transform* t = GetTransform()->GetParent(); t; t = t->GetParent())
        if (auto* c = t->GetSceneObject()->GetComponent<Canvas>(); c && c->IsActiveAndEnabled()) return false;
    return true;
}

Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (Transform* t = GetTransform()->GetParent(); t; t = t->GetParent())
        if (auto* c = t->GetSceneObject()->GetComponent<Canvas>(); c && c->IsActiveAndEnabled()) root = c;
    return root;
}

int Canvas::EffectiveSortingOrder() {
    if (IsRootCanvas() || _overrideSorting) return _sortingOrder;
    return RootCanvas()->_sortingOrder;
}

void Canvas::FitToScreen(int width, int height) {
    RectTransform& rt = EnsureRectTransform(*GetSceneObject());
    Transform* t = GetTransform();
    float s = _scaleFactor;
    // At 1920x1080 and scale 2 the rect is 960x540 units; the local scale of 2 below brings it
    // back to 1920x1080 pixels, centred on (960, 540).
    Vector2 size(static_cast<float>(width) / s, static_cast<float>(height) / s);
    rt.SetAnchors(Vector2(0), Vector2(0));
    rt.SetPivot(Vector2(0.5f));
    rt.SetSizeDelta(size);
    rt.SetAnchoredPosition(Vector2(static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f));
    if (t->LocalScale() != Vector3(s, s, s)) t->SetLocalScale(Vector3(s, s, s));
    if (t->LocalRotation() != IdentityRotation()) t->SetLocalRotation(IdentityRotation());
    Vector3 p = t->LocalPosition();
    if (p.z != 0.0f) t->SetLocalPosition(Vector3(p.x, p.y, 0.0f));
}

void Canvas::OnEnabled() { UiSystem::Get().AddCanvas(*this); }
void Canvas::OnDisabled() {
    if (auto ui = UiSystem::Find()) ui->RemoveCanvas(*this);
}

namespace {
float UnitsPerInch(PhysicalUnit unit) {
    switch (unit) {
    case PhysicalUnit::Centimeters: return 2.54f;
    case PhysicalUnit::Millimeters: return 25.4f;
    case PhysicalUnit::Inches: return 1.0f;
    case PhysicalUnit::Points: return 72.0f;
    case PhysicalUnit::Picas: return 6.0f;
    }
    return 1.0f;
}
}  // namespace

float CanvasScaler::ComputeScaleFactor(float width, float height, float dpi) const {
    switch (UiScaleMode) {
    case CanvasScaleMode::ConstantPixelSize:
        return ScaleFactor;
    case CanvasScaleMode::ScaleWithScreenSize: {
        // The negated tests also reject NaN, and keep zero out of the divisions and logarithms
        // below.
        if (!(ReferenceResolution.x > 0) || !(ReferenceResolution.y > 0) || !(width > 0) || !(height > 0)) return 1.0f;
        float w = width / ReferenceResolution.x, h = height / ReferenceResolution.y;
        switch (MatchMode) {
        case ScreenMatchMode::MatchWidthOrHeight: {
            // Interpolated in log space, so halving and doubling balance out.
            float m = std::clamp(MatchWidthOrHeight, 0.0f, 1.0f);
            // With w = 2, h = 0.5 and m = 0.5 the logs 1 and -1 average to 0, giving scale 1; a
            // plain average would give 1.25.
            return std::exp2(Lerp(std::log2(w), std::log2(h), m));
        }
        // For 1600x600 against 800x600 the ratios are 2 and 1: Expand takes 1, leaving 1600x600
        // units, and Shrink takes 2, leaving 800x300.
        case ScreenMatchMode::Expand:
            return std::min(w, h);
        case ScreenMatchMode::Shrink:
            return std::max(w, h);
        }
        return 1.0f;
    }
    case CanvasScaleMode::ConstantPhysicalSize: {
        float screenDpi = dpi > 0 ? dpi : FallbackScreenDpi;
        // Pixels per chosen unit: 96 dpi in points gives 96 / 72, about 1.33.
        return screenDpi / UnitsPerInch(Unit);
    }
    }
    return 1.0f;
}

void CanvasScaler::Apply(int width, int height, float dpi) {
    Canvas* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsRootCanvas() || canvas->RenderMode() == CanvasRenderMode::WorldSpace) return;
    canvas->SetScaleFactor(ComputeScaleFactor(static_cast<float>(width), static_cast<float>(height), dpi));
    float rppu = ReferencePixelsPerUnit;
    // With the default 100 pixels per unit, points and 96 dpi this is 100 * 72 / 96 = 75.
    if (UiScaleMode == CanvasScaleMode::ConstantPhysicalSize && DefaultSpriteDpi > 0)
        rppu = ReferencePixelsPerUnit * UnitsPerInch(Unit) / DefaultSpriteDpi;
    canvas->SetReferencePixelsPerUnit(rppu);
}

GroupState GroupStateOf(const SceneObject& object) {
    GroupState state;
    for (const Transform* t = object.GetTransform(); t; t = t->GetParent()) {
        const SceneObject* o = t->GetSceneObject();
        auto* g = o->GetComponent<CanvasGroup>();
        if (g && g->IsActiveAndEnabled()) {
            state.alpha *= g->Alpha;
            state.interactable = state.interactable && g->Interactable;
            state.blocksRaycasts = state.blocksRaycasts && g->BlocksRaycasts;
            // Leaves only after this group's own values have been merged in.
            if (g->IgnoreParentGroups) break;
        }
        // Tested after the group, so one on the root canvas itself still counts; nested canvases
        // do not end the walk.
        if (auto* c = o->GetComponent<Canvas>(); c && c->IsRootCanvas()) break;
    }
    return state;
}

}  // namespace hearth
