/*
 * Keeps pixels in CPU memory and sends them to OpenGL lazily: edits raise a version counter, and
 * Bind compares it with the version last uploaded before it hands out the GL name. Filter and wrap
 * changes use a second counter, so they reach GL without a new upload. GPU objects also remember
 * the context generation they were made in; after a context change their old names are dropped,
 * not deleted, and new ones are made. Render targets follow the same scheme and are rebuilt when
 * the wanted size differs from the built one. Rows run bottom first, so image decoding and
 * encoding flip vertically.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/Log.h"
#include "engine/Gl.h"
#include "engine/render/RenderSystem.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO_LINKAGE
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace hearth {

// Clamps before scaling, so values outside 0..1 saturate instead of wrapping around in the byte:
// 1.2 gives 255, and 0.5 gives 127.5, which rounds to 128.
Color32 Color32::From(const Color& c) {
    auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return Color32(q(c.r), q(c.g), q(c.b), q(c.a));
}

void GpuTexture::Release() {
    // The name is deleted only in the context generation that made it; under a newer one the same
    // number may belong to another texture. The reset below also restores the initial version,
    // which makes a later Bind upload again.
    if (generation != 0 && generation == gl::Generation() && id) gl::DeleteTextures(1, &id);
    *this = GpuTexture{};
}

Texture::~Texture() { _gpu.Release(); }

// Sets parameters on whatever is bound to GL_TEXTURE_2D, so callers bind their texture first. Pass
// hasMips only when a mip chain exists: with a mipmap filter and no chain, GL treats the texture
// as incomplete.
void Texture::ApplySampler(bool hasMips) {
    GLint min = GL_LINEAR, mag = GL_LINEAR;
    switch (_filter) {
        case FilterMode::Point: min = hasMips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST; mag = GL_NEAREST; break;
        // Magnification has no mip variants in GL, so mag stays linear here. Bilinear takes the
        // nearest mip level, Trilinear also blends between two levels.
        case FilterMode::Bilinear: min = hasMips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
        case FilterMode::Trilinear: min = hasMips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
    }
    GLint wrap = _wrap == TextureWrapMode::Repeat ? GL_REPEAT : _wrap == TextureWrapMode::Mirror ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Remembers which settings GL now has; the setters raise _samplerVersion, and the mismatch
    // makes the next Bind come back here.
    _samplerApplied = _samplerVersion;
}

// ---------------------------------------------------------------------------------------------

Texture2D::Texture2D(int width, int height, bool mipmaps, bool linear) : _mipmaps(mipmaps) {
    _srgb = !linear;
    Reinitialize(width, height);
}

void Texture2D::Reinitialize(int width, int height) {
    _width = std::clamp(width, 1, 8192);
    _height = std::clamp(height, 1, 8192);
    _pixels.assign(static_cast<size_t>(_width) * static_cast<size_t>(_height), Color32(255, 255, 255, 255));
    // Raising the version is all a resize needs, because Bind redefines the GL storage with the
    // current size when it uploads.
    ++_version;
}

std::shared_ptr<Texture2D> Texture2D::Load(const std::string& path, bool mipmaps) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Texture cannot be read: " + path);
        return nullptr;
    }
    // Stream buffer iterators copy raw bytes without skipping whitespace, which formatted reading
    // would do.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromMemory(bytes.data(), bytes.size(), path, mipmaps);
}

std::shared_ptr<Texture2D> Texture2D::LoadFromMemory(const uint8_t* data, size_t size, const std::string& name,
                                                     bool mipmaps) {
    // The 1 x 1 size is a placeholder that LoadImage replaces with the decoded size.
    auto t = std::make_shared<Texture2D>(1, 1, mipmaps);
    t->SetName(name);
    if (!t->LoadImage(data, size)) {
        Log::Error("Texture is not a PNG or JPEG image: " + name);
        return nullptr;
    }
    return t;
}

bool Texture2D::LoadImage(const uint8_t* data, size_t size) {
    // stb_image takes the length as an int, so larger buffers are refused before the cast below
    // could overflow.
    if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return false;
    int w = 0, h = 0, n = 0;
    // Image files store the top row first; flipping here gives the bottom-first order that the
    // pixel accessors and GL expect.
    stbi_set_flip_vertically_on_load_thread(1);
    // The final 4 asks for RGBA whatever the file holds, so the copy below can rely on four bytes
    // per pixel; n receives the file's own channel count and is not used.
    uint8_t* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
    if (!pixels) return false;
    // Oversized images are refused rather than clamped as in Reinitialize, since clamping would
    // not match the decoded data. No member has been touched yet, so a failure leaves the texture
    // as it was.
    if (w < 1 || h < 1 || w > 8192 || h > 8192) {
        stbi_image_free(pixels);
        return false;
    }
    _width = w;
    _height = h;
    _pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::copy(pixels, pixels + _pixels.size() * 4, reinterpret_cast<uint8_t*>(_pixels.data()));
    stbi_image_free(pixels);
    // Loading counts as an edit by itself, so no Apply is needed afterwards.
    ++_version;
    return true;
}

static int WrapCoord(int v, int size, TextureWrapMode mode) {
    if (mode == TextureWrapMode::Clamp) return std::clamp(v, 0, size - 1);
    // The C++ remainder keeps the sign of the dividend, so size is added before the second
    // remainder. With Repeat and size 4, -1 gives -1, then 3, the last pixel.
    int m = ((v % size) + size) % size;
    if (mode == TextureWrapMode::Mirror && ((v < 0 ? -v - 1 : v) / size) % 2 == 1) m = size - 1 - m;
    return m;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
    x = WrapCoord(x, _width, _wrap);
    y = WrapCoord(y, _height, _wrap);
    return _pixels[static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)];
}

Color Texture2D::GetPixel(int x, int y) const { return GetPixel32(x, y).ToColor(); }

// Changes only the CPU copy and leaves _version alone, so many writes can be gathered into one
// upload by a single Apply.
void Texture2D::SetPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    _pixels[static_cast<size_t>(y) * static_cast<size_t>(_width) + static_cast<size_t>(x)] = Color32::From(c);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    // Pixel centres lie at half positions, hence the 0.5 shift. With width 4, u = 0.5 gives 1.5:
    // an even mix of pixels 1 and 2.
    float fx = u * static_cast<float>(_width) - 0.5f, fy = v * static_cast<float>(_height) - 0.5f;
    // floor rather than a plain cast, because a cast rounds towards zero: u = 0 gives -0.5, which
    // must become -1 so that the weight stays in 0..1. GetPixel then wraps the -1 by the wrap
    // mode.
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    Color a = Color::Lerp(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
    Color b = Color::Lerp(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
    return Color::Lerp(a, b, ty);
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out(_pixels.size());
    for (size_t i = 0; i < _pixels.size(); ++i) out[i] = _pixels[i].ToColor();
    return out;
}

bool Texture2D::SetPixels32(std::vector<Color32> pixels) {
    // The count must match exactly, as Bind hands GL the buffer together with _width and _height
    // and GL reads that many pixels.
    if (pixels.size() != _pixels.size()) {
        Log::Error("Texture '" + _name + "': SetPixels needs " + std::to_string(_pixels.size()) + " pixels, got " +
                   std::to_string(pixels.size()));
        return false;
    }
    _pixels = std::move(pixels);
    return true;
}

bool Texture2D::SetPixels(const std::vector<Color>& pixels) {
    std::vector<Color32> p(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) p[i] = Color32::From(pixels[i]);
    return SetPixels32(std::move(p));
}

void Texture2D::Apply(bool) {
    // Every upload rebuilds the mip chain of a texture that has one, so it never goes stale.
    ++_version;
}

namespace {
// stb_image_write calls this with successive pieces of the encoded image; context is the output
// vector passed to the write call.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<uint8_t> out;
    stbi_flip_vertically_on_write(1);
    // The last argument is the row stride in bytes, four per pixel with no padding. On failure the
    // partial output is dropped, so an empty result means failure.
    if (!stbi_write_png_to_func(AppendBytes, &out, _width, _height, 4, _pixels.data(), _width * 4)) out.clear();
    return out;
}

std::vector<uint8_t> Texture2D::EncodeToJPG(int quality) const {
    std::vector<uint8_t> out;
    stbi_flip_vertically_on_write(1);
    // JPEG has no alpha, so the fourth channel is not stored. Quality outside 1..100 is clamped.
    if (!stbi_write_jpg_to_func(AppendBytes, &out, _width, _height, 4, _pixels.data(), std::clamp(quality, 1, 100)))
        out.clear();
    return out;
}

bool Texture2D::WritePNG(const std::string& path) const {
    std::vector<uint8_t> png = EncodeToPNG();
    if (png.empty()) {
        Log::Error("The picture could not be encoded as PNG: " + path);
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // A failure here is not checked on its own: the temporary file then cannot be opened, and the
    // stream test below reports it.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    fs::path temp = target;
    temp += ".tmp";
    {
        // The inner scope closes the file before the rename, which some platforms refuse for an
        // open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.flush();
        // Tested after the flush, so a failed open, a short write and a full disk all end up here.
        if (!out) {
            Log::Error("The picture could not be written: " + path);
            fs::remove(temp, ec);
            return false;
        }
    }
    // Renaming last means the target is replaced only by a completely written picture; earlier
    // failures leave an existing one untouched.
    fs::rename(temp, target, ec);
    if (ec) {
        Log::Error("The picture could not be written: " + path + " (" + ec.message() + ")");
        // Reuses ec and so overwrites it, which is why the message is logged first.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

unsigned Texture2D::Bind() {
    if (gl::Generation() == 0) return 0;
    // A new context has none of the old names. The old id is dropped without a delete, and the
    // fresh GpuTexture has a version that forces the upload below.
    if (_gpu.generation != gl::Generation()) {
        _gpu = GpuTexture{};
        _gpu.generation = gl::Generation();
        gl::GenTextures(1, &_gpu.id);
        _samplerApplied = 0;
    }
    gl::BindTexture(GL_TEXTURE_2D, _gpu.id);
    if (_gpu.version != _version) {
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::TexImage2D(GL_TEXTURE_2D, 0, _srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, _width, _height, 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, _pixels.data());
        if (_mipmaps) gl::GenerateMipmap(GL_TEXTURE_2D);
        _gpu.version = _version;
        // Zero never equals _samplerVersion, which starts at 1 and grows, so the parameters are
        // set again after every upload.
        _samplerApplied = 0;
    }
    if (_samplerApplied != _samplerVersion) ApplySampler(_mipmaps);
    return _gpu.id;
}

// Each call makes a separate texture; the constructor has already filled it with white.
std::shared_ptr<Texture2D> Texture2D::WhiteTexture() {
    auto t = std::make_shared<Texture2D>(4, 4, false);
    t->SetName("White");
    return t;
}

// ---------------------------------------------------------------------------------------------

RenderTexture::RenderTexture(int width, int height, int depthBits) : _depthBits(depthBits) {
    _width = std::clamp(width, 1, 8192);
    _height = std::clamp(height, 1, 8192);
    _wrap = TextureWrapMode::Clamp;
    _srgb = false;  // holds display-ready values, like the screen
}

RenderTexture::~RenderTexture() {
    // The render system holds a plain pointer to the active target, so it is cleared before this
    // object goes, or it would dangle.
    if (RenderSystem* r = RenderSystem::Instance(); r && r->ActiveTarget() == this) r->SetActiveTarget(nullptr);
    ReleaseGpu();
}

void RenderTexture::ReleaseGpu() {
    // As with textures, names from an older context generation are forgotten without being
    // deleted.
    if (_fboGeneration != 0 && _fboGeneration == gl::Generation()) {
        if (_fbo) gl::DeleteFramebuffers(1, &_fbo);
        if (_depth) gl::DeleteRenderbuffers(1, &_depth);
    }
    _fbo = _depth = 0;
    _fboGeneration = 0;
    _gpu.Release();
}

// Only records the wanted size. IsCreated then sees it differ from the built size, and the next
// Create replaces the GPU objects.
void RenderTexture::SetSize(int width, int height) {
    _width = std::clamp(width, 1, 8192);
    _height = std::clamp(height, 1, 8192);
}

bool RenderTexture::IsCreated() const {
    return _fboGeneration != 0 && _fboGeneration == gl::Generation() && _builtWidth == _width && _builtHeight == _height;
}

bool RenderTexture::Create() {
    if (gl::Generation() == 0) return false;
    if (IsCreated()) return true;
    ReleaseGpu();
    // Set before the objects are made, so that ReleaseGpu can delete them if the framebuffer turns
    // out incomplete.
    _fboGeneration = gl::Generation();
    _gpu.generation = gl::Generation();
    gl::GenTextures(1, &_gpu.id);
    gl::BindTexture(GL_TEXTURE_2D, _gpu.id);
    // A null pointer allocates storage without filling it; the contents are undefined until
    // something is drawn or cleared.
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ApplySampler(false);
    gl::GenFramebuffers(1, &_fbo);
    gl::BindFramebuffer(GL_FRAMEBUFFER, _fbo);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _gpu.id, 0);
    // Any positive depth value selects the same 24-bit depth and 8-bit stencil format; zero or
    // less leaves the target with colour only.
    if (_depthBits > 0) {
        gl::GenRenderbuffers(1, &_depth);
        gl::BindRenderbuffer(GL_RENDERBUFFER, _depth);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, _width, _height);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depth);
    }
    GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    // Leaves the default framebuffer bound, so callers that had another one bound must bind it
    // again after a Create that builds.
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    _builtWidth = _width;
    _builtHeight = _height;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Render texture '" + _name + "' cannot be made (framebuffer status " + std::to_string(status) + ")");
        // Resets _fboGeneration, so IsCreated stays false and a later call tries again.
        ReleaseGpu();
        return false;
    }
    return true;
}

unsigned RenderTexture::Bind() {
    if (!Create()) return 0;
    gl::BindTexture(GL_TEXTURE_2D, _gpu.id);
    if (_samplerApplied != _samplerVersion) ApplySampler(false);
    return _gpu.id;
}

RenderTexture* RenderTexture::Active() {
    RenderSystem* r = RenderSystem::Instance();
    return r ? r->ActiveTarget() : nullptr;
}

void RenderTexture::SetActive(RenderTexture* target) {
    if (RenderSystem* r = RenderSystem::Instance()) r->SetActiveTarget(target);
}

bool ReadPixels(Texture2D& into, int x, int y, int width, int height, int destX, int destY) {
    RenderSystem* r = RenderSystem::Instance();
    if (!r || gl::Generation() == 0) {
        Log::Warning("ReadPixels: nothing is drawn without a GL context");
        return false;
    }
    return r->ReadTargetPixels(RenderTexture::Active(), into, x, y, width, height, destX, destY);
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<Sprite> Sprite::Create(Texture2DPtr texture, float x, float y, float width, float height, Vector2 pivot,
                                       float pixelsPerUnit, SpriteBorder border) {
    auto s = std::make_shared<Sprite>();
    s->_texture = std::move(texture);
    s->_x = x;
    s->_y = y;
    s->_w = std::max(width, 0.0f);
    s->_h = std::max(height, 0.0f);
    s->_pivot = pivot;
    // A scale that is not positive, NaN included, falls back to 100, which keeps WorldSize from
    // dividing by zero.
    s->_ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    s->_border = border;
    return s;
}

std::shared_ptr<Sprite> Sprite::Create(Texture2DPtr texture, float pixelsPerUnit) {
    // The size is read before the pointer is moved into the other overload. Without a texture the
    // rectangle is empty.
    float w = texture ? static_cast<float>(texture->Width()) : 0, h = texture ? static_cast<float>(texture->Height()) : 0;
    return Create(std::move(texture), 0, 0, w, h, {0.5f, 0.5f}, pixelsPerUnit);
}

Vector4 Sprite::UVRect() const {
    if (!_texture) return {0, 0, 1, 1};
    // Uses the texture's present size, so the result shifts if the texture is resized. In a
    // texture 64 wide, x = 16 with width 32 gives u from 0.25 to 0.75; a rectangle past the edge
    // gives values above 1.
    float tw = static_cast<float>(_texture->Width()), th = static_cast<float>(_texture->Height());
    return {_x / tw, _y / th, (_x + _w) / tw, (_y + _h) / th};
}

}  // namespace hearth
