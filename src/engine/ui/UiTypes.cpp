/*
 * Keeps interface pictures as CPU pixels and turns them into renderer textures on demand. Writers
 * change the pixels and raise the version; RenderTexture compares that with the version last
 * uploaded and copies the pixels only when they differ. Wrapped renderer textures bypass this
 * path. The stock shapes are painted from a signed distance, and sprites turn pixel rectangles
 * into texture coordinates.
 */
#include "engine/ui/UiTypes.h"

#include <algorithm>
#include <cmath>

namespace hearth {

UiTexture::UiTexture(int width, int height, TextureFormat format) : _width(0), _height(0), _format(format) {
    // Needs _format already set, since Resize sizes the buffer from it.
    Resize(width, height);
}

UiTexture::~UiTexture() = default;

std::shared_ptr<UiTexture> UiTexture::Wrap(TexturePtr texture) {
    if (!texture) return nullptr;
    auto t = std::make_shared<UiTexture>(1, 1);
    // Only the reported size follows the wrapped texture; the pixel buffer stays at one pixel, so
    // it must not be indexed by Width and Height.
    t->_width = texture->Width();
    t->_height = texture->Height();
    t->_external = std::move(texture);
    return t;
}

Texture* UiTexture::RenderTexture() {
    if (_external) return _external.get();
    if (_uploaded && _uploadedVersion == _version) return _uploaded.get();
    // A new size replaces the texture object, so callers should ask again rather than keep the
    // returned pointer.
    if (!_uploaded || _uploaded->Width() != _width || _uploaded->Height() != _height)
        _uploaded = std::make_shared<Texture2D>(_width, _height, false, false);
    // Linear is read only during an upload: changing it later takes effect after the next
    // MarkChanged or Resize.
    _uploaded->SetFilterMode(Linear ? FilterMode::Bilinear : FilterMode::Point);
    _uploaded->SetWrapMode(TextureWrapMode::Clamp);
    std::vector<Color32> pixels(static_cast<size_t>(_width) * _height);
    if (_format == TextureFormat::RGBA8) {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = Color32(_pixels[i * 4], _pixels[i * 4 + 1], _pixels[i * 4 + 2], _pixels[i * 4 + 3]);
    } else {
        // Coverage becomes the alpha of white, so text takes its colour from the vertices.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = Color32(255, 255, 255, _pixels[i]);
    }
    _uploaded->SetPixels32(std::move(pixels));
    _uploaded->Apply(false);
    _uploadedVersion = _version;
    return _uploaded.get();
}

void UiTexture::Resize(int width, int height) {
    _width = std::max(1, width);
    _height = std::max(1, height);
    _pixels.assign(static_cast<size_t>(_width) * _height * BytesPerPixel(), 0);
    ++_version;
}

std::shared_ptr<UiTexture> UiTexture::MakeWhite() {
    auto t = std::make_shared<UiTexture>(1, 1);
    std::fill(t->Pixels().begin(), t->Pixels().end(), uint8_t{255});
    t->Linear = false;
    return t;
}

namespace {
// Coverage of a pixel by a rounded rect of the given size, radius, from a signed distance.
float RoundedDistance(float x, float y, float size, float radius) {
    // Negative inside, zero on the edge, positive outside. For size 32 and radius 8 the centre
    // gives -16 and the middle of a side gives 0.
    float half = size * 0.5f;
    float qx = std::abs(x - half) - (half - radius);
    float qy = std::abs(y - half) - (half - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}
}  // namespace

std::shared_ptr<UiTexture> UiTexture::MakeRoundedRect(int size, int radius, float borderWidth, float borderShade) {
    auto t = std::make_shared<UiTexture>(size, size);
    auto& p = t->Pixels();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = RoundedDistance(x + 0.5f, y + 0.5f, static_cast<float>(size), static_cast<float>(radius));
            // The edge fades over one pixel: d of -0.5 gives 1, 0 gives 0.5, and 0.5 gives 0.
            float alpha = std::clamp(0.5f - d, 0.0f, 1.0f);
            // Inside the border ring the picture is the border shade, blending to white inwards.
            float ring = std::clamp(d + borderWidth + 0.5f, 0.0f, 1.0f);
            // With borderWidth 2, ring is 1 from d = -1.5 outwards and 0 from d = -2.5 inwards.
            float shade = Lerp(1.0f, borderShade, ring);
            uint8_t* px = &p[(static_cast<size_t>(y) * size + x) * 4];
            px[0] = px[1] = px[2] = static_cast<uint8_t>(shade * 255.0f + 0.5f);
            px[3] = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
        }
    t->MarkChanged();
    return t;
}

std::shared_ptr<UiTexture> UiTexture::MakeCircle(int size) {
    // A border shade of 1 keeps the whole circle white, even where ring is above zero.
    return MakeRoundedRect(size, size / 2, 0.0f, 1.0f);
}

std::shared_ptr<UiSprite> UiSprite::Create(std::shared_ptr<UiTexture> texture, Vector4 border, float pixelsPerUnit) {
    auto s = std::make_shared<UiSprite>();
    // Must read the size before the pointer is moved away below.
    if (texture) s->rect = UiRect(0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
    s->texture = std::move(texture);
    s->border = border;
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    return s;
}

Vector2 UiSprite::UvMin() const {
    // Without a texture the corners fall back to 0 and 1, the full range.
    if (!texture) return Vector2(0);
    return Vector2(rect.x / texture->Width(), rect.y / texture->Height());
}

Vector2 UiSprite::UvMax() const {
    if (!texture) return Vector2(1);
    return Vector2(rect.XMax() / texture->Width(), rect.YMax() / texture->Height());
}

}  // namespace hearth
