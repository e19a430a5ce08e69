/*
 * Turns a list of points into a camera-facing ribbon mesh and queues it for drawing. The setters
 * only store points and style; the geometry is built anew on each call to CollectDrawItems,
 * because the ribbon's sideways direction depends on the camera. That call takes the points to
 * world space, lays a pair of vertices across the line at each one, joins neighbouring pairs into
 * quads, adds optional round caps and refills one mesh that is reused between calls.
 */
#include "engine/render/LineRenderer.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"

namespace hearth {

LineRenderer::LineRenderer() {
    _materials.push_back(std::make_shared<Material>(Shader::Find("Lines/Default")));
    _shadowCasting = ShadowCastingMode::Off;
    _receiveShadows = false;
}

void LineRenderer::DeclareFields(FieldList& f) {
    Renderer::DeclareFields(f);
    f("_positions", _positions)("_startWidth", _startWidth)("_endWidth", _endWidth)("_startColor", _startColor)(
        "_endColor", _endColor)("_useWorldSpace", _useWorldSpace)("_loop", _loop)("_capVertices", _capVertices);
}

void LineRenderer::SetPositionCount(int count) {
    if (count < 0) count = 0;
    Vector3 fill = _positions.empty() ? Vector3(0) : _positions.back();
    _positions.resize(static_cast<size_t>(count), fill);
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= _positions.size()) return Vector3(0);
    return _positions[static_cast<size_t>(index)];
}

void LineRenderer::SetPosition(int index, const Vector3& p) {
    if (index < 0 || static_cast<size_t>(index) >= _positions.size()) {
        Log::Warning("LineRenderer: position " + std::to_string(index) + " is out of range of " +
                     std::to_string(_positions.size()));
        return;
    }
    _positions[static_cast<size_t>(index)] = p;
}

void LineRenderer::SetPositions(const std::vector<Vector3>& p) { SetPositions(p.data(), p.size()); }
// `p` must not point into _positions itself, as assign replaces the elements it would be reading.
void LineRenderer::SetPositions(const Vector3* p, size_t n) { _positions.assign(p, p + n); }

Vector3 LineRenderer::WorldPoint(size_t i) const {
    return _useWorldSpace ? _positions[i] : GetTransform()->TransformPoint(_positions[i]);
}

Bounds LineRenderer::WorldBounds() const {
    if (_positions.empty()) return Bounds(GetTransform()->Position(), Vector3(0));
    Vector3 lo = WorldPoint(0), hi = lo;
    for (size_t i = 1; i < _positions.size(); ++i) {
        Vector3 p = WorldPoint(i);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The points mark the middle of the ribbon, which reaches half its width to either side, so
    // the box is padded by the larger width.
    float w = std::max(_startWidth, _endWidth);
    Bounds b = Bounds::FromMinMax(lo, hi);
    b.Expand(w);
    return b;
}

void LineRenderer::CollectDrawItems(const Camera& camera, DrawList& out) {
    const size_t n = _positions.size();
    if (n < 2 || _materials.empty() || !_materials[0]) return;
    _world.resize(n);
    for (size_t i = 0; i < n; ++i) _world[i] = WorldPoint(i);
    const size_t points = _loop ? n + 1 : n;
    // A loop has one extra point that wraps to the first: with n = 4, at(4) is _world[0].
    auto at = [&](size_t i) -> const Vector3& { return _world[i % n]; };
    // Lengths along the line for widths, colours and uvs.
    float total = 0;
    for (size_t i = 1; i < points; ++i) total += glm::length(at(i) - at(i - 1));
    // All points coincide; dividing by 1 keeps t at 0 instead of NaN.
    if (total <= 0) total = 1;
    const Vector3 eye = camera.GetTransform()->Position();
    const bool ortho = camera.Orthographic();
    const Vector3 fwd = camera.GetTransform()->Forward();
    _v.clear();
    _uv.clear();
    _c.clear();
    _idx.clear();
    float run = 0;
    Vector3 firstSide(0), lastSide(0), lastDir(1, 0, 0), firstDir(1, 0, 0);
    for (size_t i = 0; i < points; ++i) {
        if (i > 0) run += glm::length(at(i) - at(i - 1));
        const float t = run / total;
        Vector3 prev = i > 0 ? at(i - 1) : (_loop ? at(n - 1) : at(i));
        Vector3 next = i + 1 < points ? at(i + 1) : (_loop ? at(1) : at(i));
        // Inner points take the direction from their previous to their next neighbour, which
        // splits a corner between its two segments. In a loop the first and last points see the
        // same neighbours, so the seam closes.
        Vector3 dir = next - prev;
        // Repeated points give no direction, and normalising a zero vector would give NaNs, so the
        // previous direction carries on.
        if (glm::dot(dir, dir) < 1e-12f) dir = lastDir;
        dir = glm::normalize(dir);
        Vector3 view = ortho ? fwd : at(i) - eye;
        // Perpendicular to both the line and the line of sight, which turns the flat of the ribbon
        // to the camera. It vanishes when the line points straight along the view, hence the fixed
        // axis below.
        Vector3 side = glm::cross(dir, view);
        float len = glm::length(side);
        side = len > 1e-8f ? side / len : Vector3(0, 1, 0);
        const float w = _startWidth + (_endWidth - _startWidth) * t;
        const Color c = Color::Lerp(_startColor, _endColor, t);
        _v.push_back(at(i) - side * (w * 0.5f));
        _v.push_back(at(i) + side * (w * 0.5f));
        _uv.push_back({t, 0});
        _uv.push_back({t, 1});
        _c.push_back(c);
        _c.push_back(c);
        if (i > 0) {
            uint32_t b = static_cast<uint32_t>(i * 2);
            // Two triangles join the previous pair to this one: for i = 1, b is 2 and the indices
            // are 0, 1, 3 and 0, 3, 2.
            _idx.insert(_idx.end(), {b - 2, b - 1, b + 1, b - 2, b + 1, b});
        }
        if (i == 0) {
            firstSide = side;
            firstDir = dir;
        }
        lastSide = side;
        lastDir = dir;
    }
    // Round caps: half discs at both ends.
    if (_capVertices > 0 && !_loop) {
        auto cap = [&](const Vector3& centre, const Vector3& side, const Vector3& dir, float w, const Color& c, float u) {
            // The line's direction with any part along `side` removed, so that the disc's two axes
            // are at right angles.
            Vector3 out = glm::normalize(glm::cross(side, glm::cross(dir, side)));
            if (glm::dot(out, dir) < 0) out = -out;
            uint32_t centreIndex = static_cast<uint32_t>(_v.size());
            _v.push_back(centre);
            _uv.push_back({u, 0.5f});
            _c.push_back(c);
            // The rim runs from +side to -side, the ribbon's own corners, with _capVertices points
            // between them: 1 gives angles of 0, 90 and 180 degrees and two triangles.
            const int segments = _capVertices + 1;
            for (int k = 0; k <= segments; ++k) {
                float a = 3.14159265f * static_cast<float>(k) / static_cast<float>(segments);
                Vector3 p = centre + (side * std::cos(a) + out * std::sin(a)) * (w * 0.5f);
                _v.push_back(p);
                _uv.push_back({u, 0.5f});
                _c.push_back(c);
                if (k > 0) _idx.insert(_idx.end(), {centreIndex, centreIndex + static_cast<uint32_t>(k), centreIndex + static_cast<uint32_t>(k + 1)});
            }
        };
        cap(at(points - 1), lastSide, lastDir, _endWidth, _endColor, 1);
        // Negating both axes turns the disc by half a turn, so it bulges away from the line and
        // keeps the same winding.
        cap(at(0), -firstSide, -firstDir, _startWidth, _startColor, 0);
    }
    if (!_mesh) {
        _mesh = std::make_shared<Mesh>("Line");
        _mesh->MarkDynamic();
    }
    // Vertices go first, because SetIndices checks the indices against the current vertex count.
    _mesh->SetVertices(_v.data(), _v.size());
    _mesh->SetUVs(_uv.data(), _uv.size());
    _mesh->SetColors(_c.data(), _c.size());
    _mesh->SetIndices(_idx.data(), _idx.size(), MeshTopology::Triangles, 0);
    DrawItem item;
    item.mesh = _mesh.get();
    item.material = _materials[0].get();
    item.renderer = this;
    item.castShadows = false;
    out.Add(item);
}

}  // namespace hearth
