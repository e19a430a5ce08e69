#include "toolbox/ext/ui/RectTransformExtension.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"

namespace chimney {

namespace RectTransformExtension {

void AnchorToCorners(RectTransform& t) {
    RectTransform* parent = t.ParentRect();
    if (!parent) return;
    const Vector2 size = parent->GetRect().Size();
    if (!(size.x > 0) || !(size.y > 0)) return;
    const Vector2 min = t.AnchorMin() + t.OffsetMin() / size;
    const Vector2 max = t.AnchorMax() + t.OffsetMax() / size;
    t.SetAnchors(min, max);
    t.SetOffsetMin(Vector2(0));
    t.SetOffsetMax(Vector2(0));
}

void SetPivotAndAnchors(RectTransform& t, Vector2 pivot) {
    t.SetPivot(pivot);
    t.SetAnchors(pivot, pivot);
}

Vector2 GetSize(const RectTransform& t) { return t.GetRect().Size(); }
float GetWidth(const RectTransform& t) { return t.GetRect().width; }
float GetHeight(const RectTransform& t) { return t.GetRect().height; }

void SetSize(RectTransform& t, Vector2 size) {
    const Vector2 d = size - GetSize(t);
    const Vector2 pivot = t.Pivot();
    const Vector2 min = t.OffsetMin() - d * pivot, max = t.OffsetMax() + d * (Vector2(1) - pivot);
    t.SetOffsetMin(min);
    t.SetOffsetMax(max);
}

void SetWidth(RectTransform& t, float width) { SetSize(t, Vector2(width, GetHeight(t))); }
void SetHeight(RectTransform& t, float height) { SetSize(t, Vector2(GetWidth(t), height)); }

namespace {
// The local position that puts the corner at `corner` (0..1 of the rectangle) on `position`.
void PlaceCorner(RectTransform& t, Vector2 position, Vector2 corner) {
    const Vector2 size = GetSize(t);
    const Vector2 fromCorner = (t.Pivot() - corner) * size;
    const float z = t.GetTransform()->LocalPosition().z;
    t.GetTransform()->SetLocalPosition(Vector3(position + fromCorner, z));
}
}  // namespace

void SetBottomLeftPosition(RectTransform& t, Vector2 p) { PlaceCorner(t, p, {0, 0}); }
void SetTopLeftPosition(RectTransform& t, Vector2 p) { PlaceCorner(t, p, {0, 1}); }
void SetBottomRightPosition(RectTransform& t, Vector2 p) { PlaceCorner(t, p, {1, 0}); }
void SetRightTopPosition(RectTransform& t, Vector2 p) { PlaceCorner(t, p, {1, 1}); }

void Copy(RectTransform& target, const RectTransform& from) {
    target.GetTransform()->SetLocalScale(from.GetTransform()->LocalScale());
    target.SetAnchors(from.AnchorMin(), from.AnchorMax());
    target.SetPivot(from.Pivot());
    target.SetSizeDelta(from.SizeDelta());
    target.SetAnchoredPosition(from.AnchoredPosition());
    Vector3 local = target.GetTransform()->LocalPosition();
    local.z = from.GetTransform()->LocalPosition().z;
    target.GetTransform()->SetLocalPosition(local);
}

void FullScreen(RectTransform& t, bool resetScaleToOne) {
    if (resetScaleToOne) ResetLocalScaleToOne(t);
    t.SetAnchors(Vector2(0), Vector2(1));
    t.SetPivot(Vector2(0.5f));
    t.SetSizeDelta(Vector2(0));
    t.SetAnchoredPosition(Vector2(0));
    ResetLocalPosition(t);
}

void Center(RectTransform& t, bool resetScaleToOne) {
    if (resetScaleToOne) ResetLocalScaleToOne(t);
    t.SetAnchors(Vector2(0.5f), Vector2(0.5f));
    t.SetPivot(Vector2(0.5f));
    t.SetSizeDelta(Vector2(0));
}

void ResetAnchoredPosition3D(RectTransform& t) {
    t.SetAnchoredPosition(Vector2(0));
    Vector3 local = t.GetTransform()->LocalPosition();
    local.z = 0;
    t.GetTransform()->SetLocalPosition(local);
}
void ResetLocalPosition(RectTransform& t) { t.GetTransform()->SetLocalPosition(Vector3(0)); }
void ResetLocalScaleToOne(RectTransform& t) { t.GetTransform()->SetLocalScale(Vector3(1)); }
void AnchorMinToZero(RectTransform& t) { t.SetAnchorMin(Vector2(0)); }
void AnchorMinToCenter(RectTransform& t) { t.SetAnchorMin(Vector2(0.5f)); }
void AnchorMaxToOne(RectTransform& t) { t.SetAnchorMax(Vector2(1)); }
void AnchorMaxToCenter(RectTransform& t) { t.SetAnchorMax(Vector2(0.5f)); }
void CenterPivot(RectTransform& t) { t.SetPivot(Vector2(0.5f)); }
void SizeDeltaToZero(RectTransform& t) { t.SetSizeDelta(Vector2(0)); }

}  // namespace RectTransformExtension

namespace GraphicExtension {
namespace {

void Fit(hearth::Graphic& graphic, float maxWidth, float maxHeight, bool grow) {
    auto* rect = graphic.GetComponent<hearth::RectTransform>();
    if (!rect) return;
    const hearth::Vector2 size = RectTransformExtension::GetSize(*rect);
    const float rx = maxWidth > 0 ? size.x / maxWidth : 0.0f;
    const float ry = maxHeight > 0 ? size.y / maxHeight : 0.0f;
    const float r = std::max(rx, ry);
    if (!std::isfinite(r) || !(grow ? r > 0 : r > 1)) return;
    RectTransformExtension::SetSize(*rect, size / r);
}

void NativeSize(hearth::Graphic& graphic) {
    if (auto* image = dynamic_cast<hearth::Image*>(&graphic)) image->SetNativeSize();
    else if (auto* raw = dynamic_cast<hearth::RawImage*>(&graphic)) raw->SetNativeSize();
}

}  // namespace

void ClampSize(hearth::Graphic& graphic, float maxWidth, float maxHeight) { Fit(graphic, maxWidth, maxHeight, false); }
void ExtendSize(hearth::Graphic& graphic, float maxWidth, float maxHeight) { Fit(graphic, maxWidth, maxHeight, true); }

void SetNativeSizeWithClamp(hearth::Graphic& graphic, float maxWidth, float maxHeight) {
    NativeSize(graphic);
    ClampSize(graphic, maxWidth, maxHeight);
}

void SetNativeSizeWithExtend(hearth::Graphic& graphic, float maxWidth, float maxHeight) {
    NativeSize(graphic);
    ExtendSize(graphic, maxWidth, maxHeight);
}

}  // namespace GraphicExtension
}  // namespace chimney
