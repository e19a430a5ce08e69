#pragma once
// Rectangle maths for any rectangle with x, y, width and height (the screen rectangle of
// cameras, the interface's UiRect). Names read with y growing downward: "top" is the smaller
// y, yMax = y + height, xMax = x + width. Every operation returns a new rectangle; "source"
// is the rectangle operated on, "target" the other one.
//
// Sizes may be negative or NaN: the placement operations pass them through as they are, and
// Clip and Cover, which compare edges, first turn each rectangle into its normal form
// (Normalized: non-negative size, NaN fields as 0).
#include <cmath>
#include <initializer_list>
#include <span>

#include "engine/Math.h"

namespace chimney::RectExtension {

template <typename R>
float XMax(const R& r) { return r.x + r.width; }
template <typename R>
float YMax(const R& r) { return r.y + r.height; }

template <typename R>
R Normalized(R r) {
    auto clean = [](float v) { return std::isnan(v) ? 0.0f : v; };
    r.x = clean(r.x);
    r.y = clean(r.y);
    r.width = clean(r.width);
    r.height = clean(r.height);
    if (r.width < 0) { r.x += r.width; r.width = -r.width; }
    if (r.height < 0) { r.y += r.height; r.height = -r.height; }
    return r;
}

template <typename R>
hearth::Vector2 TopLeft(const R& r) { return {r.x, r.y}; }

// Scaled about pivotPoint: each corner's distance to the pivot times the scale.
template <typename R>
R ScaleSizeBy(R r, hearth::Vector2 scale, hearth::Vector2 pivotPoint) {
    r.x = pivotPoint.x + (r.x - pivotPoint.x) * scale.x;
    r.y = pivotPoint.y + (r.y - pivotPoint.y) * scale.y;
    r.width *= scale.x;
    r.height *= scale.y;
    return r;
}
template <typename R>
R ScaleSizeBy(const R& r, float scale, hearth::Vector2 pivotPoint) { return ScaleSizeBy(r, {scale, scale}, pivotPoint); }
template <typename R>
R ScaleSizeBy(const R& r, hearth::Vector2 scale) {
    return ScaleSizeBy(r, scale, {r.x + r.width * 0.5f, r.y + r.height * 0.5f});
}
template <typename R>
R ScaleSizeBy(const R& r, float scale) { return ScaleSizeBy(r, hearth::Vector2(scale, scale)); }

template <typename R>
R WithSize(R r, float w, float h) { r.width = w; r.height = h; return r; }
template <typename R>
R WithWidth(R r, float w) { r.width = w; return r; }
template <typename R>
R WithHeight(R r, float h) { r.height = h; return r; }
template <typename R>
R WithOrigin(R r, float x, float y) { r.x = x; r.y = y; return r; }
template <typename R>
R Translate(R r, float dx, float dy) { r.x += dx; r.y += dy; return r; }
template <typename R>
R AddWidth(R r, int w) { r.width += static_cast<float>(w); return r; }
template <typename R>
R AddHeight(R r, int h) { r.height += static_cast<float>(h); return r; }

// x + left, y + top, width - right, height - bottom.
template <typename R>
R Pad(R r, float left, float top, float right, float bottom) {
    r.x += left; r.y += top; r.width -= right; r.height -= bottom;
    return r;
}
template <typename R>
R PadSides(R r, float padding) {
    r.x += padding; r.y += padding; r.width -= 2 * padding; r.height -= 2 * padding;
    return r;
}

template <typename R>
R Below(R r, const R& belowSource) { r.y = YMax(belowSource); return r; }
template <typename R>
R Above(R r, const R& target) { r.y = target.y - r.height; return r; }
template <typename R>
R AboveAll(R r, const R& target, int i) { r.y = target.y - r.height * static_cast<float>(i); return r; }
template <typename R>
R RightOf(R r, const R& target) { r.x = XMax(target); return r; }
template <typename R>
R LeftOf(R r, const R& target) { r.x = target.x - r.width; return r; }
template <typename R>
R Align(R r, const R& target) { r.x = target.x; r.y = target.y; return r; }
template <typename R>
R AlignAndScale(const R&, const R& target) { return target; }
template <typename R>
R AlignHorizontally(R r, const R& target) { r.y = target.y; return r; }
template <typename R>
R AlignVertically(R r, const R& target) { r.x = target.x; return r; }
template <typename R>
R AlignHorizontallyByCenter(R r, const R& target) { r.y = target.y + (target.height - r.height) / 2; return r; }
template <typename R>
R AlignVerticallyByCenter(R r, const R& target) { r.x = target.x + (target.width - r.width) / 2; return r; }
template <typename R>
R AlignTopRight(R r, const R& target) { r.x = XMax(target) - r.width; r.y = target.y; return r; }
template <typename R>
R CenterInsideOf(const R& r, const R& target) { return AlignHorizontallyByCenter(AlignVerticallyByCenter(r, target), target); }

template <typename R>
R InnerAlignWithUpperRight(R r, const R& t) { r.x = XMax(t) - r.width; r.y = t.y; return r; }
template <typename R>
R InnerAlignWithBottomRight(R r, const R& t) { r.x = XMax(t) - r.width; r.y = YMax(t) - r.height; return r; }
template <typename R>
R InnerAlignWithBottomLeft(R r, const R& t) { r.x = t.x; r.y = YMax(t) - r.height; return r; }
template <typename R>
R InnerAlignWithBottomCenter(R r, const R& t) { r = AlignVerticallyByCenter(r, t); r.y = YMax(t) - r.height; return r; }
template <typename R>
R InnerAlignWithCenterLeft(R r, const R& t) { r = AlignHorizontallyByCenter(r, t); r.x = t.x; return r; }
template <typename R>
R InnerAlignWithCenterRight(R r, const R& t) { r = AlignHorizontallyByCenter(r, t); r.x = XMax(t) - r.width; return r; }

template <typename R>
R LeftHalf(R r) { r.width /= 2; return r; }
template <typename R>
R RightHalf(R r) { r.width /= 2; r.x += r.width; return r; }
template <typename R>
R TopHalf(R r) { r.height /= 2; return r; }
template <typename R>
R BottomHalf(R r) { r.height /= 2; r.y += r.height; return r; }

template <typename R>
R StretchedVerticallyAlong(R r, const R& target) { r.height = YMax(target) - r.y; return r; }

// Position clamped into the target; a size that would reach past the target's far edge is
// cut at it.
template <typename R>
R Clip(R source, R target) {
    source = Normalized(source);
    target = Normalized(target);
    source.x = std::fmin(std::fmax(source.x, target.x), XMax(target));
    source.y = std::fmin(std::fmax(source.y, target.y), YMax(target));
    if (source.x + source.width > XMax(target)) source.width = XMax(target) - source.x;
    if (source.y + source.height > YMax(target)) source.height = YMax(target) - source.y;
    return source;
}

// The smallest rectangle covering every target (the source itself is not included). No
// targets: a rectangle of size zero at the source's position.
template <typename R>
R Cover(R source, std::span<const R> targets) {
    if (targets.empty()) return WithSize(source, 0.0f, 0.0f);
    R first = Normalized(targets[0]);
    float minX = first.x, minY = first.y, maxX = XMax(first), maxY = YMax(first);
    for (const R& t : targets.subspan(1)) {
        const R n = Normalized(t);
        minX = std::fmin(minX, n.x);
        minY = std::fmin(minY, n.y);
        maxX = std::fmax(maxX, XMax(n));
        maxY = std::fmax(maxY, YMax(n));
    }
    source.x = minX; source.y = minY; source.width = maxX - minX; source.height = maxY - minY;
    return source;
}
template <typename R>
R Cover(const R& source, std::initializer_list<R> targets) {
    return Cover(source, std::span<const R>(targets.begin(), targets.size()));
}

}  // namespace chimney::RectExtension
