#pragma once
// Images as RGBA8 textures: load and save, on the calling thread or on the worker pool.
// Callbacks of the asynchronous forms run on the main thread (see HelperFile.h), and a
// request with an owner is dropped when the owner is destroyed first.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/render/Texture.h"

namespace chimney::HelperTexture {

using TextureCallback = std::function<void(hearth::Texture2DPtr)>;
using DoneCallback = std::function<void(bool)>;

// Null when the file does not exist or is not a PNG or JPEG image.
hearth::Texture2DPtr LoadTexture(const std::string& path);
// Writes the texture's PNG encoding as the whole content of the file.
bool SaveTexture(const hearth::Texture2DPtr& texture, const std::string& path);
// The bytes are read on a worker, decoded on the main thread; null when the file is
// missing (at once) or cannot be read or decoded.
void LoadTextureAsync(const std::string& path, TextureCallback callback, const hearth::Object* owner = nullptr);
// Takes a copy of the pixels on the calling thread; the PNG encoding and the write both run
// on a worker.
void SaveTextureAsync(const hearth::Texture2DPtr& texture, const std::string& path, DoneCallback callback = {},
                      const hearth::Object* owner = nullptr);
// The same for pixels the caller hands over (width x height, bottom row first): the calling
// thread does no more than queue the job, which is what a screen capture wants.
void SavePixelsAsync(int width, int height, std::vector<hearth::Color32> pixels, const std::string& path,
                     DoneCallback callback = {}, const hearth::Object* owner = nullptr);
// PNG bytes of pixels laid out bottom row first; empty when the size does not match. Safe
// on any thread.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<hearth::Color32>& pixels);
// A new texture of the size with every pixel the colour, applied for the renderer.
hearth::Texture2DPtr CreateTextureWithColor(int width, int height, const hearth::Color& color);

}  // namespace chimney::HelperTexture
