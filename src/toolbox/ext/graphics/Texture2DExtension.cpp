#include "toolbox/ext/graphics/Texture2DExtension.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Log.h"
#include "toolbox/ext/ColorExtension.h"

namespace chimney::Texture2DExtension {
namespace {

using hearth::Color32;
using hearth::Texture2D;

// A new texture of the size with the settings of `like`.
Texture2DPtr Blank(const Texture2D& like, int width, int height) {
    auto t = std::make_shared<Texture2D>(width, height, like.HasMipmaps(), !like.IsSrgb());
    t->SetFilterMode(like.GetFilterMode());
    t->SetWrapMode(like.GetWrapMode());
    t->SetName(like.GetName());
    return t;
}

bool Missing(const Texture2DPtr& texture, const char* operation) {
    if (texture) return false;
    hearth::Log::Error(std::string("Texture2DExtension.") + operation + ": no texture");
    return true;
}

// Stores the pixels (of the given size) into the texture or, with createNew, a new one.
Texture2DPtr Store(const Texture2DPtr& texture, int width, int height, std::vector<Color32> pixels, bool createNew) {
    Texture2DPtr out = createNew ? Blank(*texture, width, height) : texture;
    if (!createNew && (out->Width() != width || out->Height() != height)) out->Reinitialize(width, height);
    out->SetPixels32(std::move(pixels));
    out->Apply();
    return out;
}

uint8_t Sat(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Source pixel index along an axis of `from` pixels for target index i of `to`.
int Nearest(int i, int from, int to) {
    const float ratio = static_cast<float>(from) / static_cast<float>(to);
    const int s = static_cast<int>(std::nearbyint(static_cast<float>(i) * ratio));
    return std::clamp(s, 0, from - 1);
}

std::vector<Color32> Resampled(const Texture2D& t, int tw, int th) {
    const auto& src = t.GetPixels32();
    std::vector<Color32> out(static_cast<size_t>(tw) * static_cast<size_t>(th));
    for (int y = 0; y < th; ++y) {
        const int sy = Nearest(y, t.Height(), th);
        for (int x = 0; x < tw; ++x) out[static_cast<size_t>(x + y * tw)] = src[static_cast<size_t>(Nearest(x, t.Width(), tw) + sy * t.Width())];
    }
    return out;
}

}  // namespace

Texture2DPtr Copy(const Texture2DPtr& texture) {
    if (Missing(texture, "Copy")) return nullptr;
    return Store(texture, texture->Width(), texture->Height(), texture->GetPixels32(), true);
}

Texture2DPtr Rotate(const Texture2DPtr& texture, ERotation rotation, bool createNew) {
    if (Missing(texture, "Rotate")) return nullptr;
    const int w = texture->Width(), h = texture->Height();
    const auto& src = texture->GetPixels32();
    std::vector<Color32> out(src.size());
    switch (rotation) {
        case ERotation::HalfCircle:
            std::reverse_copy(src.begin(), src.end(), out.begin());
            return Store(texture, w, h, std::move(out), createNew);
        case ERotation::Left:  // out(j, x) = src(x, h - 1 - j): source column x, top down, is row x
            for (int x = 0; x < w; ++x)
                for (int j = 0; j < h; ++j) out[static_cast<size_t>(j + x * h)] = src[static_cast<size_t>(x + (h - 1 - j) * w)];
            return Store(texture, h, w, std::move(out), createNew);
        case ERotation::Right:  // out(j, x) = src(w - 1 - x, j)
            for (int x = 0; x < w; ++x)
                for (int j = 0; j < h; ++j) out[static_cast<size_t>(j + x * h)] = src[static_cast<size_t>((w - 1 - x) + j * w)];
            return Store(texture, h, w, std::move(out), createNew);
    }
    hearth::Log::Warning("Texture2DExtension.Rotate: unknown rotation " + std::to_string(static_cast<int>(rotation)));
    return createNew ? Copy(texture) : texture;
}

Texture2DPtr FlipHorizontal(const Texture2DPtr& texture, bool createNew) {
    if (Missing(texture, "FlipHorizontal")) return nullptr;
    std::vector<Color32> px = texture->GetPixels32();
    const int w = texture->Width();
    for (int y = 0; y < texture->Height(); ++y) std::reverse(px.begin() + y * w, px.begin() + (y + 1) * w);
    return Store(texture, w, texture->Height(), std::move(px), createNew);
}

Texture2DPtr FlipVertical(const Texture2DPtr& texture, bool createNew) {
    if (Missing(texture, "FlipVertical")) return nullptr;
    const int w = texture->Width(), h = texture->Height();
    const auto& src = texture->GetPixels32();
    std::vector<Color32> out(src.size());
    for (int y = 0; y < h; ++y) std::copy_n(src.begin() + (h - 1 - y) * w, w, out.begin() + y * w);
    return Store(texture, w, h, std::move(out), createNew);
}

Texture2DPtr CorrectIOSRotate(const Texture2DPtr& texture, EOrientation orientation, bool createNew) {
    if (Missing(texture, "CorrectIOSRotate")) return nullptr;
    switch (orientation) {
        case EOrientation::Up: return createNew ? Copy(texture) : texture;
        case EOrientation::Down: return Rotate(texture, ERotation::HalfCircle, createNew);
        case EOrientation::Left: return Rotate(texture, ERotation::Left, createNew);
        case EOrientation::Right: return Rotate(texture, ERotation::Right, createNew);
        case EOrientation::UpMirrored: return FlipVertical(texture, createNew);
        case EOrientation::DownMirrored: return FlipVertical(Rotate(texture, ERotation::HalfCircle, createNew));
        case EOrientation::LeftMirrored: return FlipHorizontal(Rotate(texture, ERotation::Left, createNew));
        case EOrientation::RightMirrored: return FlipHorizontal(Rotate(texture, ERotation::Right, createNew));
    }
    return createNew ? nullptr : texture;
}

Texture2DPtr Decompress(const Texture2DPtr& texture) { return Copy(texture); }

Texture2DPtr ConvertTextureToGrayscale(const Texture2DPtr& texture, bool createNew) {
    if (Missing(texture, "ConvertTextureToGrayscale")) return nullptr;
    std::vector<Color32> px = texture->GetPixels32();
    for (Color32& p : px) p = Color32::From(ColorExtension::Grayscale(p.ToColor()));
    return Store(texture, texture->Width(), texture->Height(), std::move(px), createNew);
}

Texture2DPtr MakeSquare(const Texture2DPtr& texture, bool createNew) {
    if (Missing(texture, "MakeSquare")) return nullptr;
    const int w = texture->Width(), h = texture->Height();
    if (w == h) return createNew ? Copy(texture) : texture;
    const int side = std::min(w, h);
    const int dx = w > h ? (w - h) / 2 : 0, dy = h > w ? (h - w) / 2 : 0;
    const auto& src = texture->GetPixels32();
    std::vector<Color32> out(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (int y = 0; y < side; ++y)
        std::copy_n(src.begin() + (dx + (y + dy) * w), side, out.begin() + y * side);
    return Store(texture, side, side, std::move(out), createNew);
}

Texture2DPtr ScaleTexture(const Texture2DPtr& texture, int targetWidth, int targetHeight, bool createNew) {
    if (Missing(texture, "ScaleTexture")) return nullptr;
    if (targetWidth < 1 || targetHeight < 1) {
        hearth::Log::Warning("Texture2DExtension.ScaleTexture: target size " + std::to_string(targetWidth) + "x" +
                             std::to_string(targetHeight) + " raised to at least 1x1");
        targetWidth = std::max(targetWidth, 1);
        targetHeight = std::max(targetHeight, 1);
    }
    return Store(texture, targetWidth, targetHeight, Resampled(*texture, targetWidth, targetHeight), createNew);
}

Texture2DPtr ScalePixelizeTexture(const Texture2DPtr& texture, int scale, bool createNew) {
    if (Missing(texture, "ScalePixelizeTexture")) return nullptr;
    scale = std::max(scale, 1);
    const int w = texture->Width(), h = texture->Height(), tw = w * scale, th = h * scale;
    const auto& src = texture->GetPixels32();
    std::vector<Color32> out(static_cast<size_t>(tw) * static_cast<size_t>(th));
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) out[static_cast<size_t>(x + y * tw)] = src[static_cast<size_t>(x / scale + (y / scale) * w)];
    return Store(texture, tw, th, std::move(out), createNew);
}

Texture2DPtr AddWatermark(const Texture2DPtr& texture, const Texture2DPtr& watermark, bool createNew) {
    if (Missing(texture, "AddWatermark")) return nullptr;
    if (Missing(watermark, "AddWatermark")) return createNew ? Copy(texture) : texture;
    const int w = texture->Width(), h = texture->Height();
    const int ww = std::min(watermark->Width(), w), wh = std::min(watermark->Height(), h);
    std::vector<Color32> px = texture->GetPixels32();
    for (int j = 0; j < wh; ++j)
        for (int i = 0; i < ww; ++i) {
            // The watermark's own top-right corner lands on the texture's.
            const Color32 m = watermark->GetPixel32(watermark->Width() - ww + i, watermark->Height() - wh + j);
            Color32& p = px[static_cast<size_t>((w - ww + i) + (h - wh + j) * w)];
            p.r = static_cast<uint8_t>(std::min(255, p.r + m.r));
            p.g = static_cast<uint8_t>(std::min(255, p.g + m.g));
            p.b = static_cast<uint8_t>(std::min(255, p.b + m.b));
            p.a = static_cast<uint8_t>(std::min(255, p.a + Sat(m.a / 255.0f * 0.5f)));
        }
    return Store(texture, w, h, std::move(px), createNew);
}

Texture2DPtr AddOverlay(const Texture2DPtr& texture, const Texture2DPtr& overlay, bool createNew) {
    if (Missing(texture, "AddOverlay")) return nullptr;
    if (Missing(overlay, "AddOverlay")) return createNew ? Copy(texture) : texture;
    const int w = texture->Width(), h = texture->Height();
    const std::vector<Color32> over = overlay->Width() == w && overlay->Height() == h ? overlay->GetPixels32() : Resampled(*overlay, w, h);
    std::vector<Color32> px = texture->GetPixels32();
    for (size_t i = 0; i < px.size(); ++i) {
        const hearth::Color b = px[i].ToColor(), o = over[i].ToColor();
        const float t = std::clamp(o.a, 0.0f, 1.0f);
        px[i] = Color32(Sat(b.r + (o.r - b.r) * t), Sat(b.g + (o.g - b.g) * t), Sat(b.b + (o.b - b.b) * t),
                        Sat(b.a + (o.a - b.a) * t));
    }
    return Store(texture, w, h, std::move(px), createNew);
}

Texture2DPtr MultipleColor(const Texture2DPtr& texture, const hearth::Color& color, bool createNew) {
    if (Missing(texture, "MultipleColor")) return nullptr;
    std::vector<Color32> px = texture->GetPixels32();
    for (Color32& p : px) {
        const hearth::Color c = p.ToColor();
        p = Color32(Sat(c.r * color.r), Sat(c.g * color.g), Sat(c.b * color.b), Sat(c.a * color.a));
    }
    return Store(texture, texture->Width(), texture->Height(), std::move(px), createNew);
}

std::vector<uint8_t> EncodeToPNGWithDecompress(const Texture2DPtr& texture) {
    if (Missing(texture, "EncodeToPNGWithDecompress")) return {};
    std::vector<uint8_t> bytes = texture->EncodeToPNG();
    if (!bytes.empty()) return bytes;
    hearth::Log::Warning("Try to decompress then encode");
    Texture2DPtr copy = Decompress(texture);
    return copy ? copy->EncodeToPNG() : std::vector<uint8_t>{};
}

}  // namespace Texture2DExtension
