#include "toolbox/helpers/HelperTexture.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/Log.h"
#include "toolbox/ext/graphics/Texture2DExtension.h"
#include "toolbox/helpers/HelperFile.h"
#include "toolbox/helpers/WorkerPool.h"

#define STBIW_ASSERT(x) ((void)0)
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace chimney::HelperTexture {
namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<hearth::Color32>& pixels) {
    if (width < 1 || height < 1 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        hearth::Log::Error("EncodePng: " + std::to_string(pixels.size()) + " pixels for " + std::to_string(width) + "x" +
                           std::to_string(height));
        return {};
    }
    std::vector<uint8_t> out;
    // Rows are stored bottom first and PNG wants the top first: start at the last row and
    // step backwards.
    const int stride = width * 4;
    const auto* top = reinterpret_cast<const uint8_t*>(pixels.data()) + static_cast<size_t>(stride) * static_cast<size_t>(height - 1);
    if (!stbi_write_png_to_func(&AppendBytes, &out, width, height, 4, top, -stride)) out.clear();
    return out;
}

hearth::Texture2DPtr LoadTexture(const std::string& path) {
    if (!Exists(path)) return nullptr;
    std::vector<uint8_t> bytes;
    if (!HelperFile::ReadAll(path, bytes)) return nullptr;
    return hearth::Texture2D::LoadFromMemory(bytes.data(), bytes.size(), path, false);
}

bool SaveTexture(const hearth::Texture2DPtr& texture, const std::string& path) {
    const std::vector<uint8_t> png = Texture2DExtension::EncodeToPNGWithDecompress(texture);
    if (png.empty()) return false;
    return HelperFile::WriteAll(path, png.data(), png.size());
}

void LoadTextureAsync(const std::string& path, TextureCallback callback, const hearth::Object* owner) {
    if (!Exists(path)) {
        if (callback) callback(nullptr);
        return;
    }
    HelperFile::LoadBytesAsync(
        path,
        [path, callback = std::move(callback)](std::vector<uint8_t> bytes) {
            hearth::Texture2DPtr texture =
                bytes.empty() ? nullptr : hearth::Texture2D::LoadFromMemory(bytes.data(), bytes.size(), path, false);
            if (callback) callback(std::move(texture));
        },
        owner);
}

void SavePixelsAsync(int width, int height, std::vector<hearth::Color32> pixels, const std::string& path,
                     DoneCallback callback, const hearth::Object* owner) {
    // Shared so the job stays copyable without copying the picture.
    auto shared = std::make_shared<std::vector<hearth::Color32>>(std::move(pixels));
    WorkerPool::Shared().Run<bool>(
        [width, height, shared, path] {
            const std::vector<uint8_t> png = EncodePng(width, height, *shared);
            shared->clear();
            shared->shrink_to_fit();
            return !png.empty() && HelperFile::WriteAll(path, png.data(), png.size());
        },
        std::move(callback), owner);
}

void SaveTextureAsync(const hearth::Texture2DPtr& texture, const std::string& path, DoneCallback callback,
                      const hearth::Object* owner) {
    if (!texture) {
        hearth::Log::Error("SaveTextureAsync: no texture for " + path);
        if (callback) hearth::Dispatcher::Post([callback = std::move(callback)] { callback(false); });
        return;
    }
    SavePixelsAsync(texture->Width(), texture->Height(), texture->GetPixels32(), path, std::move(callback), owner);
}

hearth::Texture2DPtr CreateTextureWithColor(int width, int height, const hearth::Color& color) {
    auto texture = std::make_shared<hearth::Texture2D>(width, height, false);
    texture->SetPixels32(std::vector<hearth::Color32>(
        static_cast<size_t>(texture->Width()) * static_cast<size_t>(texture->Height()), hearth::Color32::From(color)));
    texture->Apply();
    return texture;
}

}  // namespace chimney::HelperTexture
