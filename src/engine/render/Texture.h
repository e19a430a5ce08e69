#pragma once
// Textures: RGBA8 2D textures with a CPU copy (read from PNG / JPEG, pixels get and set,
// encoded back to PNG / JPEG), render textures (colour + depth) that cameras draw into, and
// sprites (a rectangle of a texture with a border, a pivot and a pixels-per-unit scale).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace hearth {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
    static Color32 From(const Color& c);
    Color ToColor() const { return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
    bool operator==(const Color32&) const = default;
};

enum class FilterMode : uint8_t { Point, Bilinear, Trilinear };
enum class TextureWrapMode : uint8_t { Repeat, Clamp, Mirror };

struct GpuTexture {
    uint64_t generation = 0;
    unsigned id = 0;
    uint64_t version = ~0ull;
    void Release();
};

class Texture {
public:
    virtual ~Texture();
    int Width() const { return _width; }
    int Height() const { return _height; }
    const std::string& GetName() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    FilterMode GetFilterMode() const { return _filter; }
    void SetFilterMode(FilterMode mode) { _filter = mode; ++_samplerVersion; }
    TextureWrapMode GetWrapMode() const { return _wrap; }
    void SetWrapMode(TextureWrapMode mode) { _wrap = mode; ++_samplerVersion; }
    // Colour data in sRGB (most textures) or linear (masks, data).
    bool IsSrgb() const { return _srgb; }

    // The GL name of the texture, uploaded (again) when needed; 0 without a context.
    virtual unsigned Bind() = 0;

protected:
    void ApplySampler(bool hasMips);
    std::string _name;
    int _width = 0, _height = 0;
    FilterMode _filter = FilterMode::Bilinear;
    TextureWrapMode _wrap = TextureWrapMode::Repeat;
    bool _srgb = true;
    GpuTexture _gpu;
    uint64_t _samplerVersion = 1, _samplerApplied = 0;
};

class Texture2D final : public Texture {
public:
    // A texture of the size, filled with opaque white; sizes are clamped to 1..8192.
    Texture2D(int width, int height, bool mipmaps = true, bool linear = false);

    // From a PNG or JPEG file / bytes; nothing (and one error naming it) when it cannot be read.
    static std::shared_ptr<Texture2D> Load(const std::string& path, bool mipmaps = true);
    static std::shared_ptr<Texture2D> LoadFromMemory(const uint8_t* data, size_t size, const std::string& name,
                                                     bool mipmaps = true);
    // Replaces size and pixels from image bytes; false (texture unchanged) when they are not
    // an image.
    bool LoadImage(const uint8_t* data, size_t size);

    // Coordinates from the bottom-left pixel; outside the texture reads clamp (or wrap with
    // Repeat) and writes are ignored.
    Color GetPixel(int x, int y) const;
    Color32 GetPixel32(int x, int y) const;
    void SetPixel(int x, int y, const Color& color);
    // Bilinear read at uv in 0..1.
    Color GetPixelBilinear(float u, float v) const;
    const std::vector<Color32>& GetPixels32() const { return _pixels; }
    std::vector<Color> GetPixels() const;
    // Must hold width × height pixels, bottom row first; otherwise refused with an error.
    bool SetPixels32(std::vector<Color32> pixels);
    bool SetPixels(const std::vector<Color>& pixels);
    // Resizes (contents become white).
    void Reinitialize(int width, int height);
    // Pixel writes stay on the CPU until Apply sends them to the GPU (at next use).
    void Apply(bool updateMipmaps = true);
    bool HasMipmaps() const { return _mipmaps; }

    // Encodings; empty on failure.
    std::vector<uint8_t> EncodeToPNG() const;
    std::vector<uint8_t> EncodeToJPG(int quality = 75) const;
    // Writes a PNG file (to a temporary name first, then renamed); false with an error.
    bool WritePNG(const std::string& path) const;

    unsigned Bind() override;
    static std::shared_ptr<Texture2D> WhiteTexture();

private:
    std::vector<Color32> _pixels;  // bottom row first
    bool _mipmaps = true;
    uint64_t _version = 1;
};

using TexturePtr = std::shared_ptr<Texture>;
using Texture2DPtr = std::shared_ptr<Texture2D>;

// A colour texture and a depth(-stencil) buffer that a camera can draw into.
class RenderTexture final : public Texture {
public:
    RenderTexture(int width, int height, int depthBits = 24);
    ~RenderTexture() override;
    // Resizes (the GPU storage is made again at next use).
    void SetSize(int width, int height);
    unsigned Bind() override;
    // Makes the GPU objects when needed; false when the framebuffer is incomplete or there is
    // no context.
    bool Create();
    bool IsCreated() const;
    unsigned Framebuffer() const { return _fbo; }
    int DepthBits() const { return _depthBits; }

    // The target the renderer draws into when a camera has no target of its own; null is the
    // screen.
    static RenderTexture* Active();
    static void SetActive(RenderTexture* target);

private:
    void ReleaseGpu();
    int _depthBits;
    unsigned _fbo = 0, _depth = 0;
    uint64_t _fboGeneration = 0;
    int _builtWidth = 0, _builtHeight = 0;
};

using RenderTexturePtr = std::shared_ptr<RenderTexture>;

// Reads the pixels of the active render target (the screen, or RenderTexture::Active()) in
// the rectangle (bottom-left origin) into the texture at (destX, destY); the texture is
// resized when too small. False without a context.
bool ReadPixels(Texture2D& into, int x, int y, int width, int height, int destX = 0, int destY = 0);

struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;  // pixels
};

// A rectangle of a texture (pixels, bottom-left origin) drawn in world units of
// 1 / pixelsPerUnit per pixel around a pivot (0..1 of the rectangle).
class Sprite {
public:
    static std::shared_ptr<Sprite> Create(Texture2DPtr texture, float x, float y, float width, float height,
                                          Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f,
                                          SpriteBorder border = {});
    // The whole texture.
    static std::shared_ptr<Sprite> Create(Texture2DPtr texture, float pixelsPerUnit = 100.0f);

    const Texture2DPtr& GetTexture() const { return _texture; }
    // Rectangle in texture pixels.
    float X() const { return _x; }
    float Y() const { return _y; }
    float Width() const { return _w; }
    float Height() const { return _h; }
    Vector2 Pivot() const { return _pivot; }
    float PixelsPerUnit() const { return _ppu; }
    const SpriteBorder& Border() const { return _border; }
    // uv rectangle (min, max) in 0..1.
    Vector4 UVRect() const;
    // Size in world units.
    Vector2 WorldSize() const { return {_w / _ppu, _h / _ppu}; }
    std::string name;

private:
    Texture2DPtr _texture;
    float _x = 0, _y = 0, _w = 0, _h = 0;
    Vector2 _pivot{0.5f};
    float _ppu = 100.0f;
    SpriteBorder _border;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace hearth
