#pragma once
// What interface graphics are made of: vertices, meshes, textures and sprites.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"

namespace hearth {

// A stable sort that never allocates (std::stable_sort takes a buffer): insertion sort, for
// the short lists of a frame (canvases, pointer hits).
template <typename It, typename Less>
void InsertionSort(It first, It last, Less less) {
    for (It i = first; i != last; ++i)
        for (It j = i; j != first && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
}

inline uint32_t PackColor(const Color& c) {
    auto byte = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16) | (byte(c.a) << 24);
}

struct UiVertex {
    Vector3 position{0};
    Vector2 uv{0};
    uint32_t color = 0xffffffffu;  // r, g, b, a bytes in that order in memory
};

// Triangles in an element's own space.
struct UiMesh {
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;

    void Clear() {
        vertices.clear();
        indices.clear();
    }
    uint32_t Add(Vector2 p, Vector2 uv, uint32_t color) {
        vertices.push_back(UiVertex{Vector3(p, 0), uv, color});
        return static_cast<uint32_t>(vertices.size() - 1);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
    // A quad from lower-left min to upper-right max with the uvs of its corners.
    void Quad(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, uint32_t color) {
        uint32_t a = Add(min, uvMin, color);
        Add({min.x, max.y}, {uvMin.x, uvMax.y}, color);
        Add(max, uvMax, color);
        Add({max.x, min.y}, {uvMax.x, uvMin.y}, color);
        Triangle(a, a + 1, a + 2);
        Triangle(a + 2, a + 3, a);
    }
};

enum class TextureFormat : uint8_t { RGBA8, Alpha8 };

// Pixels for the interface, kept on the CPU; the renderer uploads them when Version changes.
// Rows run bottom to top (row 0 is the bottom of the picture), as texture coordinates do.
class UiTexture {
public:
    UiTexture(int width, int height, TextureFormat format = TextureFormat::RGBA8);
    ~UiTexture();
    UiTexture(const UiTexture&) = delete;
    UiTexture& operator=(const UiTexture&) = delete;

    int Width() const { return _width; }
    int Height() const { return _height; }
    TextureFormat Format() const { return _format; }
    int BytesPerPixel() const { return _format == TextureFormat::RGBA8 ? 4 : 1; }
    std::vector<uint8_t>& Pixels() { return _pixels; }
    const std::vector<uint8_t>& Pixels() const { return _pixels; }
    // Call after changing the pixels.
    void MarkChanged() { ++_version; }
    uint64_t Version() const { return _version; }
    // Resizes (clearing the pixels).
    void Resize(int width, int height);
    bool Linear = true;  // bilinear filtering

    // A texture of the renderer drawn as it is (a loaded picture, a render target); its
    // pixels here stay unused.
    static std::shared_ptr<UiTexture> Wrap(TexturePtr texture);
    // The renderer's texture for these pixels, uploaded again after a change.
    Texture* RenderTexture();

    // A texture of one opaque white pixel: what untextured graphics sample.
    static std::shared_ptr<UiTexture> MakeWhite();
    // A rounded rectangle, white with an anti-aliased edge and a border ring of another
    // shade: the panel and button picture (nine-sliced by its radius).
    static std::shared_ptr<UiTexture> MakeRoundedRect(int size, int radius, float borderWidth, float borderShade);
    // A filled anti-aliased circle (knobs, handles).
    static std::shared_ptr<UiTexture> MakeCircle(int size);

private:
    int _width, _height;
    TextureFormat _format;
    std::vector<uint8_t> _pixels;
    uint64_t _version = 1;
    TexturePtr _external;
    std::shared_ptr<Texture2D> _uploaded;
    uint64_t _uploadedVersion = 0;
};

// A region of a texture used by images, with optional nine-slice borders.
struct UiSprite {
    std::shared_ptr<UiTexture> texture;
    UiRect rect;                 // in texture pixels
    Vector4 border{0};         // left, bottom, right, top, in pixels
    float pixelsPerUnit = 100.0f;

    // A sprite covering the whole texture.
    static std::shared_ptr<UiSprite> Create(std::shared_ptr<UiTexture> texture, Vector4 border = Vector4(0),
                                          float pixelsPerUnit = 100.0f);
    Vector2 UvMin() const;
    Vector2 UvMax() const;
};

}  // namespace hearth
