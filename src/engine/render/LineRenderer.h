#pragma once
// Polylines: a strip through points that faces the camera, with widths and colours blended
// from start to end, local or world space, round end caps and an optional closing segment.
#include <vector>

#include "engine/render/Renderer.h"

namespace hearth {

class LineRenderer final : public Renderer {
    HEARTH_COMPONENT(LineRenderer)

public:
    LineRenderer();
    int PositionCount() const { return static_cast<int>(_positions.size()); }
    // Grows with copies of the last point (or the origin) and shrinks from the end.
    void SetPositionCount(int count);
    Vector3 GetPosition(int index) const;
    // Out-of-range indices are ignored with a warning.
    void SetPosition(int index, const Vector3& position);
    void SetPositions(const std::vector<Vector3>& positions);
    void SetPositions(const Vector3* positions, size_t count);
    const std::vector<Vector3>& Positions() const { return _positions; }

    float StartWidth() const { return _startWidth; }
    float EndWidth() const { return _endWidth; }
    void SetWidth(float start, float end) {
        _startWidth = start < 0 ? 0 : start;
        _endWidth = end < 0 ? 0 : end;
    }
    void SetStartWidth(float w) { SetWidth(w, _endWidth); }
    void SetEndWidth(float w) { SetWidth(_startWidth, w); }
    Color StartColor() const { return _startColor; }
    Color EndColor() const { return _endColor; }
    void SetColors(const Color& start, const Color& end) {
        _startColor = start;
        _endColor = end;
    }
    // Points are world positions (true) or in this object's space (false).
    bool UseWorldSpace() const { return _useWorldSpace; }
    void SetUseWorldSpace(bool world) { _useWorldSpace = world; }
    bool Loop() const { return _loop; }
    void SetLoop(bool loop) { _loop = loop; }
    // Vertices of each round end cap (0: square ends), up to 32.
    int NumCapVertices() const { return _capVertices; }
    void SetNumCapVertices(int n) { _capVertices = n < 0 ? 0 : (n > 32 ? 32 : n); }

    Bounds WorldBounds() const override;
    void CollectDrawItems(const Camera& camera, DrawList& out) override;
    void DeclareFields(FieldList& f) override;

private:
    Vector3 WorldPoint(size_t i) const;
    std::vector<Vector3> _positions;
    float _startWidth = 0.1f, _endWidth = 0.1f;
    Color _startColor{1, 1, 1, 1}, _endColor{1, 1, 1, 1};
    bool _useWorldSpace = true;
    bool _loop = false;
    int _capVertices = 0;
    // Rebuilt per camera.
    MeshPtr _mesh;
    std::vector<Vector3> _v;
    std::vector<Vector2> _uv;
    std::vector<Color> _c;
    std::vector<uint32_t> _idx;
    std::vector<Vector3> _world;
};

}  // namespace hearth
