#include "engine/ui/Graphic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace hearth {

// ---- Graphic

void Graphic::SetColor(const Color& c) {
    // Setting the same colour again keeps the cached mesh.
    if (c == _color) return;
    _color = c;
    _verticesDirty = true;
}

void Graphic::SetMaterial(std::shared_ptr<UiMaterial> m) {
    _material = std::move(m);
    _verticesDirty = true;
}

void Graphic::SetLayoutDirty() {
    if (auto* rt = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

const UiMesh& Graphic::Mesh() {
    // Must run before the dirty test, so that anything it marks dirty or moves is picked up in
    // this same call.
    OnBeforeMesh();
    RectTransform* rt = GetRectTransform();
    uint64_t rectVersion = rt ? rt->RectVersion() : 0;
    if (_verticesDirty || rectVersion != _rectVersion) {
        // Cleared before populating, so a change marked during OnPopulateMesh is kept for the next
        // call instead of being lost.
        _verticesDirty = false;
        _rectVersion = rectVersion;
        _mesh.Clear();
        OnPopulateMesh(_mesh);
        // Rises with each rebuild here, so an unchanged version means the cached mesh was not
        // rebuilt.
        ++_meshVersion;
    }
    return _mesh;
}

bool Graphic::HitTest(Vector2 local) const {
    RectTransform* rt = GetRectTransform();
    return rt && rt->GetRect().Contains(local);
}

void Graphic::OnPopulateMesh(UiMesh& mesh) {
    RectTransform* rt = GetRectTransform();
    if (!rt) return;
    const UiRect& r = rt->GetRect();
    mesh.Quad(r.Min(), r.Max(), Vector2(0), Vector2(1), PackColor(_color));
}

// ---- Image

void Image::SetSprite(std::shared_ptr<UiSprite> sprite) {
    if (sprite == _sprite) return;
    _sprite = std::move(sprite);
    SetVerticesDirty();
    // The preferred width and height come from the sprite, so a new sprite can change the layout
    // as well as the vertices.
    SetLayoutDirty();
}

void Image::SetFillAmount(float amount) {
    // NaN and infinities become 0. A stored NaN would differ from itself, defeat the equality test
    // below and spread into the vertex positions.
    amount = std::isfinite(amount) ? Clamp01(amount) : 0.0f;
    if (amount == _fillAmount) return;
    _fillAmount = amount;
    SetVerticesDirty();
}

float Image::PixelsPerUnit() const {
    float spritePpu = _sprite ? _sprite->pixelsPerUnit : 100.0f;
    float canvasPpu = 100.0f;
    if (auto* canvas = GetSceneObject()->GetComponentInParent<Canvas>()) canvasPpu = canvas->ReferencePixelsPerUnit();
    // This is sprite pixels per canvas unit: a sprite at 200 on a canvas at 100 with multiplier 1
    // gives 2, so 64 pixels span 32 units. The floor under the canvas value avoids dividing by
    // zero.
    return spritePpu / std::max(1e-3f, canvasPpu) * _pixelsPerUnitMultiplier;
}

void Image::SetNativeSize() {
    RectTransform* rt = GetRectTransform();
    if (!_sprite || !rt) return;
    Vector2 size = _sprite->rect.Size() / PixelsPerUnit();
    // The anchors are brought together first, so that the size delta is the full size and not an
    // addition to a stretched span.
    rt->SetAnchorMax(rt->AnchorMin());
    rt->SetSizeDelta(size);
}

float Image::PreferredWidth() const { return _sprite ? _sprite->rect.width / PixelsPerUnit() : 0.0f; }
float Image::PreferredHeight() const { return _sprite ? _sprite->rect.height / PixelsPerUnit() : 0.0f; }

// Shrinks one side to keep the sprite's proportions and uses the pivot to share out the spare
// room. A square sprite in a 200 x 100 rect gets width 100, and with pivot 0.5 it starts 50 in
// from the left. The RectTransform must exist, which OnPopulateMesh and HitTest check before
// calling.
UiRect Image::DrawingRect() const {
    UiRect r = GetRectTransform()->GetRect();
    if (!_preserveAspect || !_sprite || _sprite->rect.height <= 0 || r.height <= 0) return r;
    float spriteRatio = _sprite->rect.width / _sprite->rect.height;
    float rectRatio = r.width / r.height;
    Vector2 pivot = GetRectTransform()->Pivot();
    if (spriteRatio > rectRatio) {
        float h = r.width / spriteRatio;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    } else {
        float w = r.height * spriteRatio;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    }
    return r;
}

bool Image::HitTest(Vector2 local) const {
    if (!Graphic::HitTest(local)) return false;
    // A filled image only catches hits where it is drawn for the linear fills.
    if (_type != Type::Filled) return true;
    UiRect r = DrawingRect();
    if (_fillMethod == FillMethod::Horizontal) {
        float t = (local.x - r.x) / std::max(1e-6f, r.width);
        // Origin 1 fills from the far end: at an amount of 0.25 the hit needs t of at least 0.75,
        // while otherwise it needs t of at most 0.25.
        return _fillOrigin == 1 ? t >= 1 - _fillAmount : t <= _fillAmount;
    }
    if (_fillMethod == FillMethod::Vertical) {
        float t = (local.y - r.y) / std::max(1e-6f, r.height);
        return _fillOrigin == 1 ? t >= 1 - _fillAmount : t <= _fillAmount;
    }
    // Radial fills accept the whole rect, including the part that is not drawn.
    return true;
}

void Image::OnPopulateMesh(UiMesh& mesh) {
    // The drawing helpers below use the RectTransform without testing it, so this check covers
    // them all.
    if (!GetRectTransform()) return;
    uint32_t color = PackColor(GetColor());
    switch (_type) {
    case Type::Simple: Simple(mesh, color); break;
    case Type::Sliced: Sliced(mesh, color); break;
    case Type::Tiled: Tiled(mesh, color); break;
    case Type::Filled: Filled(mesh, color); break;
    }
}

void Image::Simple(UiMesh& mesh, uint32_t color) const {
    UiRect r = DrawingRect();
    Vector2 uvMin = _sprite ? _sprite->UvMin() : Vector2(0), uvMax = _sprite ? _sprite->UvMax() : Vector2(1);
    mesh.Quad(r.Min(), r.Max(), uvMin, uvMax, color);
}

namespace {

// Borders (in canvas units) shrunk proportionally when the rect is smaller than both borders.
Vector4 AdjustedBorders(Vector4 border, const UiRect& r) {
    // Components x and z are the two borders across the width, y and w those across the height.
    // For a width of 30 with borders 40 and 20, k is 0.5 and they become 20 and 10, meeting
    // without overlap.
    for (int axis = 0; axis < 2; ++axis) {
        float size = axis == 0 ? r.width : r.height;
        float sum = border[axis] + border[axis + 2];
        if (size < sum && sum > 0) {
            float k = size / sum;
            border[axis] *= k;
            border[axis + 2] *= k;
        }
    }
    return border;
}

}  // namespace

void Image::Sliced(UiMesh& mesh, uint32_t color) const {
    // Without borders there is nothing to slice, and Simple also honours the preserved aspect; the
    // sliced path stretches over the full rect.
    if (!_sprite || _sprite->border == Vector4(0)) return Simple(mesh, color);
    UiRect r = GetRectTransform()->GetRect();
    const UiSprite& s = *_sprite;
    Vector4 border = AdjustedBorders(s.border / PixelsPerUnit(), r);
    Vector2 uv0 = s.UvMin(), uv3 = s.UvMax();
    float tw = static_cast<float>(s.texture->Width()), th = static_cast<float>(s.texture->Height());
    // Texture coordinates use the sprite's original border in pixels, not the adjusted one, so
    // shrunken corners show their whole artwork scaled down.
    Vector2 uv1 = uv0 + Vector2(s.border.x / tw, s.border.y / th);
    Vector2 uv2 = uv3 - Vector2(s.border.z / tw, s.border.w / th);
    std::array<float, 4> xs{r.x, r.x + border.x, r.XMax() - border.z, r.XMax()};
    std::array<float, 4> ys{r.y, r.y + border.y, r.YMax() - border.w, r.YMax()};
    std::array<float, 4> us{uv0.x, uv1.x, uv2.x, uv3.x};
    std::array<float, 4> vs{uv0.y, uv1.y, uv2.y, uv3.y};
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            if (!_fillCenter && x == 1 && y == 1) continue;
            // Cells with no area are dropped, for example the middle column when the shrunken
            // borders use up the whole width.
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
            mesh.Quad({xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, color);
        }
}

void Image::Tiled(UiMesh& mesh, uint32_t color) const {
    if (!_sprite) return Simple(mesh, color);
    UiRect r = GetRectTransform()->GetRect();
    const UiSprite& s = *_sprite;
    Vector4 border = s.border / PixelsPerUnit();
    bool hasBorder = s.border != Vector4(0);
    // The frame stretches as when sliced; the centre repeats.
    if (hasBorder) border = AdjustedBorders(border, r);
    Vector2 uv0 = s.UvMin(), uv3 = s.UvMax();
    float tw = static_cast<float>(s.texture->Width()), th = static_cast<float>(s.texture->Height());
    Vector2 uv1 = uv0 + Vector2(s.border.x / tw, s.border.y / th);
    Vector2 uv2 = uv3 - Vector2(s.border.z / tw, s.border.w / th);
    UiRect inner = UiRect::MinMax(r.Min() + Vector2(border.x, border.y), r.Max() - Vector2(border.z, border.w));
    // One tile is the sprite's centre without its borders, in canvas units.
    Vector2 tile = (s.rect.Size() - Vector2(s.border.x + s.border.z, s.border.y + s.border.w)) / PixelsPerUnit();
    if (tile.x <= 0 || tile.y <= 0) return;
    // Never more than 10,000 tiles: larger tiles instead of a mesh that grows without bound.
    float count = (inner.width / tile.x) * (inner.height / tile.y);
    // The root spreads the correction over both axes: a count of 40,000 doubles the width and
    // height of a tile, which brings the count to 10,000.
    if (count > 10000.0f) tile *= std::sqrt(count / 10000.0f);
    if (hasBorder) {
        std::array<float, 4> xs{r.x, inner.x, inner.XMax(), r.XMax()};
        std::array<float, 4> ys{r.y, inner.y, inner.YMax(), r.YMax()};
        std::array<float, 4> us{uv0.x, uv1.x, uv2.x, uv3.x};
        std::array<float, 4> vs{uv0.y, uv1.y, uv2.y, uv3.y};
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) {
                if (x == 1 && y == 1) continue;
                if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
                mesh.Quad({xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, color);
            }
        // Leaving out the centre applies to sprites with a border; a borderless one has no frame
        // and is tiled regardless.
        if (!_fillCenter) return;
    }
    // The small margin stops rounding error from adding a sliver of a tile at the far edge.
    for (float y = inner.y; y < inner.YMax() - 1e-4f; y += tile.y) {
        float y1 = std::min(y + tile.y, inner.YMax());
        for (float x = inner.x; x < inner.XMax() - 1e-4f; x += tile.x) {
            float x1 = std::min(x + tile.x, inner.XMax());
            // The last tile is cropped, not squeezed. An inner width of 25 with tiles of 10 gives
            // columns of 10, 10 and 5, and the last one shows the first half of the texture range.
            Vector2 uvMax(Lerp(uv1.x, uv2.x, (x1 - x) / tile.x), Lerp(uv1.y, uv2.y, (y1 - y) / tile.y));
            mesh.Quad({x, y}, {x1, y1}, uv1, uvMax, color);
        }
    }
}

void Image::Filled(UiMesh& mesh, uint32_t color) const {
    if (_fillAmount <= 0.0f) return;
    UiRect r = DrawingRect();
    Vector2 uvMin = _sprite ? _sprite->UvMin() : Vector2(0), uvMax = _sprite ? _sprite->UvMax() : Vector2(1);
    auto uvAt = [&](Vector2 p) {
        return Vector2(Lerp(uvMin.x, uvMax.x, (p.x - r.x) / std::max(1e-6f, r.width)),
                       Lerp(uvMin.y, uvMax.y, (p.y - r.y) / std::max(1e-6f, r.height)));
    };
    if (_fillMethod == FillMethod::Horizontal || _fillMethod == FillMethod::Vertical) {
        int axis = _fillMethod == FillMethod::Horizontal ? 0 : 1;
        Vector2 min = r.Min(), max = r.Max();
        float size = r.Size()[axis] * _fillAmount;
        if (_fillOrigin == 1)
            min[axis] = max[axis] - size;
        else
            max[axis] = min[axis] + size;
        mesh.Quad(min, max, uvAt(min), uvAt(max), color);
        return;
    }
    // Radial fills: a fan from the centre of the sweep to the rect's edge.
    Vector2 center;
    float start = 0, range = 360;
    int o = _fillOrigin & 3;
    if (_fillMethod == FillMethod::Radial90) {
        static constexpr float cornerStart[4] = {0, 270, 180, 90};
        Vector2 corners[4] = {r.Min(), {r.x, r.YMax()}, r.Max(), {r.XMax(), r.y}};
        center = corners[o];
        start = cornerStart[o];
        range = 90;
    } else if (_fillMethod == FillMethod::Radial180) {
        static constexpr float edgeStart[4] = {0, 270, 180, 90};
        Vector2 edges[4] = {{r.Center().x, r.y}, {r.x, r.Center().y}, {r.Center().x, r.YMax()}, {r.XMax(), r.Center().y}};
        center = edges[o];
        start = edgeStart[o];
        range = 180;
    } else {
        static constexpr float directionStart[4] = {270, 0, 90, 180};
        center = r.Center();
        start = directionStart[o];
        range = 360;
    }
    // Clockwise turns towards smaller angles: begin at the far end of the range.
    float sign = _fillClockwise ? -1.0f : 1.0f;
    if (_fillClockwise && range < 360) start += range;
    float sweep = range * _fillAmount;

    auto edgePoint = [&](float degrees) {
        float a = glm::radians(degrees);
        Vector2 d(std::cos(a), std::sin(a));
        float t = 1e30f;
        if (d.x > 1e-6f) t = std::min(t, (r.XMax() - center.x) / d.x);
        if (d.x < -1e-6f) t = std::min(t, (r.x - center.x) / d.x);
        if (d.y > 1e-6f) t = std::min(t, (r.YMax() - center.y) / d.y);
        if (d.y < -1e-6f) t = std::min(t, (r.y - center.y) / d.y);
        if (t > 1e29f) t = 0;
        return center + d * t;
    };
    // The corners that lie inside the sweep, in sweep order.
    std::array<std::pair<float, Vector2>, 4> inside;
    int count = 0;
    for (Vector2 corner : {r.Min(), Vector2(r.x, r.YMax()), r.Max(), Vector2(r.XMax(), r.y)}) {
        Vector2 d = corner - center;
        if (glm::length(d) < 1e-5f) continue;
        float angle = glm::degrees(std::atan2(d.y, d.x));
        float delta = std::fmod(sign * (angle - start), 360.0f);
        if (delta < 0) delta += 360.0f;
        if (delta > 1e-4f && delta < sweep - 1e-4f) inside[count++] = {delta, corner};
    }
    // At most four: an insertion sort (std::sort's unrolled start reads past a short array
    // as far as GCC's bounds check can tell).
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && inside[j].first < inside[j - 1].first; --j) std::swap(inside[j], inside[j - 1]);
    uint32_t c = mesh.Add(center, uvAt(center), color);
    Vector2 first = edgePoint(start);
    uint32_t previous = mesh.Add(first, uvAt(first), color);
    auto addPoint = [&](Vector2 p) {
        uint32_t i = mesh.Add(p, uvAt(p), color);
        mesh.Triangle(c, previous, i);
        previous = i;
    };
    for (int i = 0; i < count; ++i) addPoint(inside[i].second);
    addPoint(edgePoint(start + sign * sweep));
}

// ---- RawImage

void RawImage::SetNativeSize() {
    RectTransform* rt = GetRectTransform();
    if (!_texture || !rt) return;
    rt->SetAnchorMax(rt->AnchorMin());
    // Counts just the part of the texture shown: 256 pixels with a rectangle 0.5 wide gives a
    // width of 128.
    rt->SetSizeDelta(Vector2(_texture->Width() * _uvRect.width, _texture->Height() * _uvRect.height));
}

void RawImage::OnPopulateMesh(UiMesh& mesh) {
    RectTransform* rt = GetRectTransform();
    if (!rt) return;
    const UiRect& r = rt->GetRect();
    mesh.Quad(r.Min(), r.Max(), _uvRect.Min(), _uvRect.Max(), PackColor(GetColor()));
}

}  // namespace hearth
