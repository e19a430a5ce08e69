#pragma once
// Drawing over the 3D picture of the screen (the interface). Overlay drawers registered with
// the render system are called after every camera that draws to the screen has drawn, in
// ascending order, with a batch in pixel space: x right and y up from the bottom-left corner
// of the screen, an orthographic projection, depth off, straight alpha blending. Quads that
// share texture, clip rectangle, stencil and blend go out in one draw call.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

namespace hearth {

struct OverlayVertex {
    Vector2 position;  // pixels
    Vector2 uv;
    Color32 color;     // sRGB, straight alpha
};

enum class OverlayStencil : uint8_t {
    Off,        // stencil ignored
    Write,      // where drawn, the stencil becomes `ref` (colour is drawn unless colour writes are off)
    TestEqual,  // drawn only where the stencil equals `ref`
};

enum class OverlayBlend : uint8_t { Alpha, Additive, Premultiplied };

class OverlayBatch {
public:
    // Screen size in pixels.
    int Width() const { return _width; }
    int Height() const { return _height; }

    // Pixels outside the rectangle are left alone (scissor); nothing clips without one.
    void SetClipRect(std::optional<Rect> clip);
    const std::optional<Rect>& ClipRect() const { return _clip; }
    void SetStencil(OverlayStencil mode, uint8_t ref = 1, bool colorWrites = true);
    // Clears the whole stencil to 0.
    void ClearStencil();
    void SetBlend(OverlayBlend blend);

    // An axis-aligned quad from min to max (pixels) with a uv rectangle (u0, v0, u1, v1); a
    // null texture draws the colour.
    void DrawQuad(Texture* texture, const Vector2& min, const Vector2& max, const Color& color,
                  const Vector4& uvRect = {0, 0, 1, 1});
    // Any quad: corners in order bottom-left, top-left, top-right, bottom-right.
    void DrawQuad(Texture* texture, const Vector2 corners[4], const Vector2 uvs[4], const Color& color);
    // Triangles (three indices each) of vertices in pixel space.
    void DrawTriangles(Texture* texture, const OverlayVertex* vertices, size_t vertexCount, const uint32_t* indices,
                       size_t indexCount);

    // Sends what is pending (done between drawers and at the end).
    void Flush();
    int DrawCalls() const { return _drawCalls; }

private:
    friend class RenderSystem;
    void Begin(int width, int height);
    void Use(Texture* texture);
    std::vector<OverlayVertex> _vertices;
    std::vector<uint32_t> _indices;
    Texture* _texture = nullptr;
    std::optional<Rect> _clip;
    OverlayStencil _stencil = OverlayStencil::Off;
    uint8_t _stencilRef = 1;
    bool _colorWrites = true;
    OverlayBlend _blend = OverlayBlend::Alpha;
    int _width = 0, _height = 0;
    int _drawCalls = 0;
    class RenderSystem* _system = nullptr;
};

// Something that draws over the screen each frame (an interface canvas).
class OverlayDrawer {
public:
    virtual ~OverlayDrawer() = default;
    // Ascending order; equal orders draw in the order they were added.
    virtual int OverlayOrder() const { return 0; }
    virtual void DrawOverlay(OverlayBatch& batch) = 0;
};

}  // namespace hearth
