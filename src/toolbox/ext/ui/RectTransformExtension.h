#pragma once
// Layout rectangle operations: anchors onto corners, sizes about the pivot, corners placed
// in the parent's space, copies and the common full-screen and centred set-ups; and fitting a
// graphic's size into limits.
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace chimney {

namespace RectTransformExtension {
using hearth::RectTransform;
using hearth::Vector2;
using hearth::Vector3;

// Moves the anchors onto the element's corners and zeroes the offsets; nothing without a
// parent rectangle (or one of size zero).
void AnchorToCorners(RectTransform& t);
void SetPivotAndAnchors(RectTransform& t, Vector2 pivot);
Vector2 GetSize(const RectTransform& t);
float GetWidth(const RectTransform& t);
float GetHeight(const RectTransform& t);
// Changes the size about the pivot (offset min -= d x pivot, offset max += d x (1 - pivot)).
void SetSize(RectTransform& t, Vector2 size);
void SetWidth(RectTransform& t, float width);
void SetHeight(RectTransform& t, float height);
// Places that corner at `position` in the parent's space; z kept.
void SetBottomLeftPosition(RectTransform& t, Vector2 position);
void SetTopLeftPosition(RectTransform& t, Vector2 position);
void SetBottomRightPosition(RectTransform& t, Vector2 position);
void SetRightTopPosition(RectTransform& t, Vector2 position);
// Local scale, anchors, pivot, size delta and anchored position (with z) of `from`.
void Copy(RectTransform& target, const RectTransform& from);
void FullScreen(RectTransform& t, bool resetScaleToOne);
void Center(RectTransform& t, bool resetScaleToOne);
void ResetAnchoredPosition3D(RectTransform& t);
void ResetLocalPosition(RectTransform& t);
void ResetLocalScaleToOne(RectTransform& t);
void AnchorMinToZero(RectTransform& t);
void AnchorMinToCenter(RectTransform& t);
void AnchorMaxToOne(RectTransform& t);
void AnchorMaxToCenter(RectTransform& t);
void CenterPivot(RectTransform& t);
void SizeDeltaToZero(RectTransform& t);
}  // namespace RectTransformExtension

namespace GraphicExtension {
// r = the larger of width / maxWidth and height / maxHeight (a limit of 0 or less gives 0);
// above 1 the size is divided by r, keeping the aspect.
void ClampSize(hearth::Graphic& graphic, float maxWidth, float maxHeight);
// The same whenever r is above 0: shrinks or grows to fit exactly.
void ExtendSize(hearth::Graphic& graphic, float maxWidth, float maxHeight);
// The image's native size first (images and raw images), then ClampSize or ExtendSize.
void SetNativeSizeWithClamp(hearth::Graphic& graphic, float maxWidth, float maxHeight);
void SetNativeSizeWithExtend(hearth::Graphic& graphic, float maxWidth, float maxHeight);
}  // namespace GraphicExtension

}  // namespace chimney
