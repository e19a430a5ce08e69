#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/Window.h"
#include "engine/Gl.h"
#include "engine/render/Outline.h"

namespace hearth {

namespace {

RenderSystem* g_instance = nullptr;

// sRGB colour values to linear light (the exact curve).
Vector3 Linear(const Color& c) {
    auto f = [](float v) { return v <= 0.04045f ? std::max(v, 0.0f) / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return Vector3(f(c.r), f(c.g), f(c.b));
}
Vector4 LinearA(const Color& c) { return Vector4(Linear(c), c.a); }

GLenum GlFactor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::DstColor: return GL_DST_COLOR;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::DstAlpha: return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::SrcAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

// Per-instance data: the model matrix and a tint.
struct InstanceData {
    float model[16];
    float color[4];
};
static_assert(sizeof(InstanceData) == 80);

// Vertex layout of mesh buffers.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};
static_assert(sizeof(Vertex) == 36);
struct SkinVertex {
    uint8_t index[4];
    float weight[4];
};
static_assert(sizeof(SkinVertex) == 20);

enum class Pass : uint8_t { Shadow, Opaque, Transparent, OutlineMask, OutlineHull };

struct Batch {
    Pass pass;
    Mesh* mesh;
    int subMesh;
    Material* material;
    const DrawItem* item;  // first item (bones)
    uint32_t firstInstance;
    uint32_t count;
    int queue;
    float sortKey;
    float width;  // outline width in pixels
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// GL state owned by the render system for the current context.

struct RenderSystem::Gpu {
    uint64_t generation = 0;
    unsigned instanceVbo = 0;
    size_t instanceBytes = 0;
    unsigned emptyVao = 0;
    unsigned shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    unsigned overlayVao = 0, overlayVbo = 0, overlayIbo = 0;
    Texture2DPtr white;
    // The sky depends on the view's rotation and projection alone, so a camera that only moves
    // (the game's follows the sleigh) sees the same sky every frame: it is drawn once into a
    // texture and copied where nothing covers it. A view is cached the second time it is seen,
    // so a turning camera draws the sky directly and pays nothing more. The cache is read back
    // into a texture that was never a render target: the software rasterizer waits for all
    // queued drawing before it samples one that was.
    struct SkyCache {
        std::array<float, 34> key{};
        bool used = false;      // the key was seen
        bool rendered = false;  // the texture holds the sky for the key
        uint64_t lastFrame = 0;
        unsigned tex = 0;
        int width = 0, height = 0;
    };
    std::array<SkyCache, 2> skyCaches;
    Shader *sky = nullptr, *skyCopy = nullptr, *shadow = nullptr, *outline = nullptr, *mask = nullptr, *blit = nullptr, *ui = nullptr;
    // Reused per frame.
    DrawList items;
    std::vector<uint32_t> order;
    std::vector<Batch> batches;
    std::vector<InstanceData> instances;
    std::vector<Vertex> vertexScratch;
    std::vector<SkinVertex> skinScratch;
    std::vector<uint32_t> indexScratch;
    std::vector<Renderer*> rendererSnapshot;
    std::vector<Camera*> cameraSnapshot;
    std::vector<Outline*> outlineSnapshot;
    std::vector<OverlayDrawer*> overlaySnapshot;
    std::vector<uint8_t> readScratch;
    struct OutlineItem {
        Mesh* mesh;
        int subMesh;
        Matrix4 world;
        Color color;
        float width;
    };
    std::vector<OutlineItem> outlineItems;
    // Frame uniforms.
    Matrix4 viewProj{1}, lightViewProj{1};
    Vector3 cameraPos{0};
    bool shadowsOn = false;
    float time = 0;
    Vector2 viewport{1, 1};
    RenderStats* stats = nullptr;

    void Release() {
        if (generation != 0 && generation == gl::Generation()) {
            unsigned buffers[] = {instanceVbo, overlayVbo, overlayIbo};
            for (unsigned b : buffers)
                if (b) gl::DeleteBuffers(1, &b);
            unsigned arrays[] = {emptyVao, overlayVao};
            for (unsigned a : arrays)
                if (a) gl::DeleteVertexArrays(1, &a);
            if (shadowFbo) gl::DeleteFramebuffers(1, &shadowFbo);
            if (shadowTex) gl::DeleteTextures(1, &shadowTex);
            for (SkyCache& c : skyCaches)
                if (c.tex) gl::DeleteTextures(1, &c.tex);
        }
        for (SkyCache& c : skyCaches) c = SkyCache{};
        instanceVbo = emptyVao = shadowFbo = shadowTex = overlayVao = overlayVbo = overlayIbo = 0;
        instanceBytes = 0;
        shadowSize = 0;
        generation = 0;
    }

    bool Ensure() {
        if (gl::Generation() == 0) return false;
        if (generation == gl::Generation()) return true;
        Release();
        generation = gl::Generation();
        gl::GenBuffers(1, &instanceVbo);
        gl::GenVertexArrays(1, &emptyVao);
        gl::GenVertexArrays(1, &overlayVao);
        gl::GenBuffers(1, &overlayVbo);
        gl::GenBuffers(1, &overlayIbo);
        gl::BindVertexArray(overlayVao);
        gl::BindBuffer(GL_ARRAY_BUFFER, overlayVbo);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlayIbo);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), reinterpret_cast<void*>(0));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), reinterpret_cast<void*>(8));
        gl::EnableVertexAttribArray(3);
        gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex), reinterpret_cast<void*>(16));
        gl::BindVertexArray(0);
        if (!white) white = Texture2D::WhiteTexture();
        sky = Shader::Find("Hidden/Sky");
        skyCopy = Shader::Find("Hidden/SkyCopy");
        shadow = Shader::Find("Hidden/ShadowCaster");
        outline = Shader::Find("Hidden/Outline");
        mask = Shader::Find("Hidden/Mask");
        blit = Shader::Find("Hidden/Blit");
        ui = Shader::Find("UI/Default");
        items.Items().reserve(4096);
        order.reserve(4096);
        batches.reserve(1024);
        instances.reserve(8192);
        rendererSnapshot.reserve(4096);
        return true;
    }

    void EnsureShadowMap(int size) {
        if (shadowSize == size && shadowFbo) return;
        if (shadowFbo) gl::DeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) gl::DeleteTextures(1, &shadowTex);
        gl::GenTextures(1, &shadowTex);
        gl::BindTexture(GL_TEXTURE_2D, shadowTex);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl::GenFramebuffers(1, &shadowFbo);
        gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        GLenum none = GL_NONE;
        gl::DrawBuffers(1, &none);
        gl::ReadBuffer(GL_NONE);
        shadowSize = size;
    }

    // Draws the sky whole (the sky program bound with its uniforms) into the cache's texture;
    // false when it cannot.
    bool RenderSkyCache(SkyCache& c, int width, int height) {
        unsigned rt = 0, fbo = 0;
        gl::GenTextures(1, &rt);
        gl::BindTexture(GL_TEXTURE_2D, rt);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl::GenFramebuffers(1, &fbo);
        gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt, 0);
        const bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (ok) {
            gl::Viewport(0, 0, width, height);
            gl::Disable(GL_SCISSOR_TEST);
            gl::Disable(GL_DEPTH_TEST);
            gl::Disable(GL_STENCIL_TEST);
            gl::Disable(GL_CULL_FACE);
            gl::Disable(GL_BLEND);
            gl::BindVertexArray(emptyVao);
            gl::DrawArrays(GL_TRIANGLES, 0, 3);
            ++stats->drawCalls;
            readScratch.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
            gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readScratch.data());
            if (!c.tex) gl::GenTextures(1, &c.tex);
            gl::BindTexture(GL_TEXTURE_2D, c.tex);
            // Plain RGBA8: it keeps the sky shader's encoded output, copied back unchanged.
            gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, readScratch.data());
            gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            c.width = width;
            c.height = height;
            c.rendered = true;
        }
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::DeleteFramebuffers(1, &fbo);
        gl::DeleteTextures(1, &rt);
        return ok;
    }

    // Uploads a mesh when it is new to this context or changed; false when it has nothing to
    // draw.
    bool EnsureMesh(Mesh& mesh) {
        GpuMesh& g = mesh.Gpu();
        if (g.generation != gl::Generation()) {
            g = GpuMesh{};
            g.generation = gl::Generation();
            gl::GenVertexArrays(1, &g.vao);
            gl::GenBuffers(1, &g.vbo);
            gl::GenBuffers(1, &g.ibo);
            gl::BindVertexArray(g.vao);
            gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
            gl::EnableVertexAttribArray(0);
            gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
            gl::EnableVertexAttribArray(1);
            gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
            gl::EnableVertexAttribArray(2);
            gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
            gl::EnableVertexAttribArray(3);
            gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(32));
            // Outline normals default to the mesh normals.
            gl::EnableVertexAttribArray(7);
            gl::VertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
            gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            for (int i = 0; i < 5; ++i) {
                gl::EnableVertexAttribArray(static_cast<GLuint>(8 + i));
                gl::VertexAttribDivisor(static_cast<GLuint>(8 + i), 1);
            }
            gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            gl::BindVertexArray(0);
        }
        if (g.version != mesh.Version()) {
            if (!mesh.IsReadable()) return g.iboBytes > 0;
            const auto& p = mesh.Vertices();
            const auto& n = mesh.Normals();
            const auto& uv = mesh.UVs();
            const auto& c = mesh.Colors();
            vertexScratch.resize(p.size());
            for (size_t i = 0; i < p.size(); ++i) {
                Vertex& v = vertexScratch[i];
                std::memcpy(v.position, &p[i], 12);
                Vector3 nn = i < n.size() ? n[i] : Vector3(0, 1, 0);
                std::memcpy(v.normal, &nn, 12);
                Vector2 t = i < uv.size() ? uv[i] : Vector2(0);
                std::memcpy(v.uv, &t, 8);
                Color32 col = i < c.size() ? Color32::From(c[i]) : Color32(255, 255, 255, 255);
                std::memcpy(v.color, &col, 4);
            }
            indexScratch.clear();
            for (int s = 0; s < mesh.SubMeshCount(); ++s) {
                const auto& idx = mesh.GetTriangles(s);
                indexScratch.insert(indexScratch.end(), idx.begin(), idx.end());
            }
            gl::BindVertexArray(g.vao);
            const size_t vbytes = vertexScratch.size() * sizeof(Vertex);
            gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
            if (mesh.IsDynamic() && vbytes <= g.vboBytes && vbytes > 0) {
                gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), vertexScratch.data());
            } else {
                gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbytes), vertexScratch.data(),
                               mesh.IsDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
                g.vboBytes = vbytes;
            }
            const size_t ibytes = indexScratch.size() * sizeof(uint32_t);
            if (mesh.IsDynamic() && ibytes <= g.iboBytes && ibytes > 0) {
                gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), indexScratch.data());
            } else {
                gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), indexScratch.data(),
                               mesh.IsDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
                g.iboBytes = ibytes;
            }
            const auto& w = mesh.BoneWeights();
            if (!w.empty() && w.size() == p.size()) {
                skinScratch.resize(w.size());
                for (size_t i = 0; i < w.size(); ++i) {
                    std::memcpy(skinScratch[i].index, w[i].index.data(), 4);
                    std::memcpy(skinScratch[i].weight, w[i].weight.data(), 16);
                }
                if (!g.skinVbo) gl::GenBuffers(1, &g.skinVbo);
                gl::BindBuffer(GL_ARRAY_BUFFER, g.skinVbo);
                gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skinScratch.size() * sizeof(SkinVertex)),
                               skinScratch.data(), GL_STATIC_DRAW);
                gl::EnableVertexAttribArray(5);
                gl::VertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(SkinVertex), reinterpret_cast<void*>(0));
                gl::EnableVertexAttribArray(6);
                gl::VertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(SkinVertex), reinterpret_cast<void*>(4));
            }
            gl::BindVertexArray(0);
            g.version = mesh.Version();
            if (mesh.PendingRelease()) mesh.DropCpuData();
            g.version = mesh.Version();
        }
        return g.iboBytes > 0;
    }

    void EnsureOutlineNormals(Mesh& mesh) {
        GpuMesh& g = mesh.Gpu();
        if (g.outlineVersion == mesh.Version() || !mesh.IsReadable()) return;
        const auto& sn = mesh.SmoothNormals();
        if (!g.outlineVbo) gl::GenBuffers(1, &g.outlineVbo);
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.outlineVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sn.size() * sizeof(Vector3)), sn.data(), GL_STATIC_DRAW);
        gl::VertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), reinterpret_cast<void*>(0));
        gl::BindVertexArray(0);
        g.outlineVersion = mesh.Version();
    }

    void UploadInstances() {
        const size_t bytes = instances.size() * sizeof(InstanceData);
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        if (bytes > instanceBytes) {
            instanceBytes = std::max(bytes, instanceBytes * 2);
            gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceBytes), nullptr, GL_STREAM_DRAW);
        } else {
            // Orphan the old storage so the driver need not wait for draws still reading it.
            gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceBytes), nullptr, GL_STREAM_DRAW);
        }
        if (bytes) gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
    }

    void BindInstances(uint32_t first) {
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t base = static_cast<size_t>(first) * sizeof(InstanceData);
        for (int i = 0; i < 4; ++i)
            gl::VertexAttribPointer(static_cast<GLuint>(8 + i), 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                    reinterpret_cast<void*>(base + static_cast<size_t>(i) * 16));
        gl::VertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + 64));
    }

    uint32_t AddInstance(const Matrix4& m, const Color& c) {
        InstanceData in;
        std::memcpy(in.model, glm::value_ptr(m), 64);
        in.color[0] = c.r;
        in.color[1] = c.g;
        in.color[2] = c.b;
        in.color[3] = c.a;
        instances.push_back(in);
        return static_cast<uint32_t>(instances.size() - 1);
    }

    void DrawMesh(Mesh& mesh, int subMesh, uint32_t first, uint32_t count) {
        const size_t n = mesh.IndexCount(subMesh);
        if (n == 0 || count == 0) return;
        gl::BindVertexArray(mesh.Gpu().vao);
        BindInstances(first);
        GLenum mode = mesh.Topology(subMesh) == MeshTopology::Lines ? GL_LINES : GL_TRIANGLES;
        gl::DrawElementsInstanced(mode, static_cast<GLsizei>(n), GL_UNSIGNED_INT,
                                  reinterpret_cast<void*>(mesh.IndexStart(subMesh) * sizeof(uint32_t)),
                                  static_cast<GLsizei>(count));
        ++stats->drawCalls;
        stats->instances += static_cast<int>(count);
        if (mode == GL_TRIANGLES) stats->triangles += static_cast<int>(n / 3 * count);
    }
};

// ---------------------------------------------------------------------------------------------

RenderSystem::RenderSystem() : _gpu(std::make_unique<Gpu>()) {
    if (!g_instance) g_instance = this;
    _captures.reserve(4);
}

RenderSystem::~RenderSystem() {
    // Components still registered forget this system.
    for (Renderer* r : _renderers) r->_registryIndex = -1;
    for (Camera* c : _cameras) c->_registryIndex = -1;
    for (Light* l : _lights) l->_registryIndex = -1;
    for (Outline* o : _outlines) o->_registryIndex = -1;
    _gpu->Release();
    if (g_instance == this) g_instance = nullptr;
}

RenderSystem& RenderSystem::Get() { return Engine::RequireSubsystem<RenderSystem>(); }
RenderSystem* RenderSystem::Instance() { return g_instance; }

PhaseSet RenderSystem::Phases() const { return PhaseSet{Phase::Render, Phase::Capture}; }

void RenderSystem::OnPhase(Phase phase) {
    if (phase == Phase::Render)
        RenderFrame();
    else if (phase == Phase::Capture)
        RunCaptures();
}

void RenderSystem::OnShutdownAfterWorld() {
    for (Capture& c : _captures)
        if (c.done) c.done(false);
    _captures.clear();
    _gpu->Release();
    _defaultMaterial.reset();
    for (MeshPtr& m : _primitives) m.reset();
}

bool RenderSystem::IsDrawing() const { return gl::Generation() != 0; }

RenderSettings& RenderSettings::Get() { return RenderSystem::Get().Settings(); }

// Registries: swap-remove with each member's index, so (un)registering costs O(1).
template <typename T>
static void AddTo(std::vector<T*>& list, T* item) {
    if (item->_registryIndex >= 0) return;
    item->_registryIndex = static_cast<int>(list.size());
    list.push_back(item);
}
template <typename T>
static void RemoveFrom(std::vector<T*>& list, T* item) {
    int i = item->_registryIndex;
    if (i < 0 || static_cast<size_t>(i) >= list.size() || list[static_cast<size_t>(i)] != item) return;
    list[static_cast<size_t>(i)] = list.back();
    list[static_cast<size_t>(i)]->_registryIndex = i;
    list.pop_back();
    item->_registryIndex = -1;
}

void RenderSystem::Register(Renderer* r) { AddTo(_renderers, r); }
void RenderSystem::Unregister(Renderer* r) { RemoveFrom(_renderers, r); }
void RenderSystem::Register(Light* l) { AddTo(_lights, l); }
void RenderSystem::Unregister(Light* l) { RemoveFrom(_lights, l); }
void RenderSystem::Register(Outline* o) { AddTo(_outlines, o); }
void RenderSystem::Unregister(Outline* o) { RemoveFrom(_outlines, o); }
// Cameras keep their enabling order (drawing order among equal depths).
void RenderSystem::Register(Camera* c) {
    if (c->_registryIndex >= 0) return;
    c->_registryIndex = 1;
    _cameras.push_back(c);
}
void RenderSystem::Unregister(Camera* c) {
    if (c->_registryIndex < 0) return;
    std::erase(_cameras, c);
    c->_registryIndex = -1;
}

Light* RenderSystem::SunLight() const {
    Light* best = nullptr;
    for (Light* l : _lights)
        if (!best || l->Intensity() > best->Intensity()) best = l;
    return best;
}

void RenderSystem::AddOverlay(OverlayDrawer* d) {
    if (!d || std::find(_overlays.begin(), _overlays.end(), d) != _overlays.end()) return;
    _overlays.push_back(d);
    _overlaysDirty = true;
}
void RenderSystem::RemoveOverlay(OverlayDrawer* d) {
    auto it = std::find(_overlays.begin(), _overlays.end(), d);
    if (it != _overlays.end()) _overlays.erase(it);
    // A drawer removed while the overlays draw is skipped (the snapshot is checked).
    for (auto& s : _gpu->overlaySnapshot)
        if (s == d) s = nullptr;
}

const MaterialPtr& RenderSystem::DefaultMaterial() {
    if (!_defaultMaterial) {
        _defaultMaterial = std::make_shared<Material>(Shader::Find("Standard"));
        _defaultMaterial->SetName("Default-Material");
    }
    return _defaultMaterial;
}

const MeshPtr& RenderSystem::PrimitiveMesh(PrimitiveType type) {
    MeshPtr& m = _primitives[static_cast<int>(type)];
    if (!m) m = CreatePrimitiveMesh(type);
    return m;
}

void RenderSystem::CaptureScreenshot(const std::string& path, std::function<void(bool)> done) {
    _captures.push_back(Capture{path, std::move(done)});
}

void ScreenCapture::CaptureScreenshot(const std::string& path, std::function<void(bool)> done) {
    RenderSystem::Get().CaptureScreenshot(path, std::move(done));
}

// ---------------------------------------------------------------------------------------------
// The frame

namespace {

// Minimal GL state for a pass.
void GlBlend(bool on, GLenum src = GL_ONE, GLenum dst = GL_ZERO) {
    if (on) {
        gl::Enable(GL_BLEND);
        gl::BlendFuncSeparate(src, dst, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl::Disable(GL_BLEND);
    }
}

Vector4 ST(const Material& m) {
    Vector2 s = m.GetMainTextureScale(), o = m.GetMainTextureOffset();
    return Vector4(s.x, s.y, o.x, o.y);
}

void Uniform4(const ShaderProgram& p, Uniform u, const Vector4& v) {
    int loc = p.uniforms[static_cast<int>(u)];
    if (loc >= 0) gl::Uniform4f(loc, v.x, v.y, v.z, v.w);
}
void Uniform3(const ShaderProgram& p, Uniform u, const Vector3& v) {
    int loc = p.uniforms[static_cast<int>(u)];
    if (loc >= 0) gl::Uniform3f(loc, v.x, v.y, v.z);
}
void Uniform1(const ShaderProgram& p, Uniform u, float v) {
    int loc = p.uniforms[static_cast<int>(u)];
    if (loc >= 0) gl::Uniform1f(loc, v);
}
void UniformI(const ShaderProgram& p, Uniform u, int v) {
    int loc = p.uniforms[static_cast<int>(u)];
    if (loc >= 0) gl::Uniform1i(loc, v);
}
void UniformM(const ShaderProgram& p, Uniform u, const Matrix4& m) {
    int loc = p.uniforms[static_cast<int>(u)];
    if (loc >= 0) gl::UniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(m));
}

}  // namespace

void RenderSystem::RenderFrame() {
    _stats = RenderStats{};
    _gpu->stats = &_stats;
    if (!_gpu->Ensure()) {
        if (!_saidNull) {
            _saidNull = true;
            if (_nullChosen)
                Log::Info("Drawing nothing, as asked: the null renderer runs the frames");
            else
                Log::Warning("No OpenGL context: the null renderer keeps the game running without drawing");
        }
        return;
    }
    ++_frame;
    _gpu->time += 1.0f / 60.0f;
    // Every frame clears what it draws into; the window need not clear first.
    if (!_windowChecked) {
        _windowChecked = true;
        if (Window* w = Engine::GetSubsystem<Window>()) w->SetClearsEachFrame(false);
    }
    auto& cams = _gpu->cameraSnapshot;
    cams.assign(_cameras.begin(), _cameras.end());
    // By depth, enabling order among equals (an insertion sort: a few cameras, no allocation).
    for (size_t i = 1; i < cams.size(); ++i)
        for (size_t j = i; j > 0 && cams[j]->Depth() < cams[j - 1]->Depth(); --j) std::swap(cams[j], cams[j - 1]);
    bool screenDrawn = false;
    for (Camera* c : cams) {
        if (c->_registryIndex < 0) continue;  // disabled by an earlier camera's renderers
        if (!c->TargetTexture()) screenDrawn = true;
        RenderCamera(*c);
    }
    if (!screenDrawn) {
        // No camera draws to the screen: it shows the sky colour.
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::Viewport(0, 0, Screen::Width(), Screen::Height());
        gl::Disable(GL_SCISSOR_TEST);
        Color c = _settings.skyHorizonColor;
        gl::ClearColor(c.r, c.g, c.b, 1);
        gl::DepthMask(GL_TRUE);
        gl::StencilMask(0xff);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    DrawOverlays();
}

void RenderSystem::RenderCamera(Camera& camera) {
    Gpu& g = *_gpu;
    if (!g.Ensure()) return;
    // A camera asked to draw while a camera draws (a renderer's collect hook) would reuse the
    // frame's lists under it.
    if (_drawingCamera) {
        if (!_saidNested) Log::Warning("Camera.Render while a camera is drawing is ignored");
        _saidNested = true;
        return;
    }
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(_drawingCamera);
    if (!g.stats) g.stats = &_stats;
    RenderTexture* target = camera.TargetTexture().get();
    if (target && !target->Create()) return;
    const int tw = target ? target->Width() : Screen::Width();
    const int th = target ? target->Height() : Screen::Height();
    Rect px = camera.PixelRect();
    int vx = static_cast<int>(std::lround(px.x)), vy = static_cast<int>(std::lround(px.y));
    int vw = static_cast<int>(std::lround(px.width)), vh = static_cast<int>(std::lround(px.height));
    if (vw <= 0 || vh <= 0 || tw <= 0 || th <= 0) return;

    const Matrix4 view = camera.WorldToCameraMatrix();
    const Matrix4 proj = camera.ProjectionMatrix();
    const Matrix4 vp = proj * view;
    const auto planes = CalculateFrustumPlanes(vp);
    const Vector3 camPos = camera.GetTransform()->Position();
    const Vector3 camFwd = camera.GetTransform()->Forward();
    const uint32_t mask = camera.CullingMask();

    // Collect.
    DrawList& list = g.items;
    list.Clear();
    auto& snapshot = g.rendererSnapshot;
    snapshot.assign(_renderers.begin(), _renderers.end());
    for (Renderer* r : snapshot) {
        if (r->_registryIndex < 0) continue;
        SceneObject* o = r->GetSceneObject();
        if (!o || !(mask & (1u << (o->GetLayer() & 31)))) continue;
        if (!TestPlanesAABB(planes, r->WorldBounds())) {
            ++_stats.culled;
            continue;
        }
        r->MarkVisible(_frame);
        r->CollectDrawItems(camera, list);
    }

    // Batches.
    g.batches.clear();
    g.instances.clear();
    auto& items = list.Items();
    auto& order = g.order;
    order.clear();
    // Distances are stored alongside for sorting; the order array holds item indices.
    auto distanceOf = [&](const DrawItem& it) {
        Vector3 p(it.world[3]);
        return glm::dot(p - camPos, p - camPos);
    };
    // Opaque and cut-out items.
    for (uint32_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if (!it.mesh || !it.material || !it.material->GetShader()) continue;
        if (!g.EnsureMesh(*it.mesh)) continue;
        if (it.visible && !it.material->IsTransparent()) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const DrawItem& x = items[a];
        const DrawItem& y = items[b];
        int qx = x.material->GetRenderQueue(), qy = y.material->GetRenderQueue();
        if (qx != qy) return qx < qy;
        if (x.material != y.material) return x.material < y.material;
        if (x.texture != y.texture) return x.texture < y.texture;
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        if (x.subMesh != y.subMesh) return x.subMesh < y.subMesh;
        if ((x.bones != nullptr) != (y.bones != nullptr)) return x.bones == nullptr;
        float dx = distanceOf(x), dy = distanceOf(y);
        if (dx != dy) return dx < dy;
        return a < b;
    });
    const size_t opaqueStart = g.batches.size();
    for (size_t k = 0; k < order.size(); ++k) {
        const DrawItem& it = items[order[k]];
        Batch* last = g.batches.size() > opaqueStart ? &g.batches.back() : nullptr;
        uint32_t inst = g.AddInstance(it.world, it.tint);
        if (last && !it.bones && !last->item->bones && last->material == it.material && last->item->texture == it.texture && last->mesh == it.mesh &&
            last->subMesh == it.subMesh) {
            ++last->count;
            continue;
        }
        g.batches.push_back(Batch{Pass::Opaque, it.mesh, it.subMesh, it.material, &it, inst, 1,
                                  it.material->GetRenderQueue(), distanceOf(it), 0});
    }
    const size_t opaqueEnd = g.batches.size();
    // Front to back by nearest member, within each queue.
    std::sort(g.batches.begin() + static_cast<std::ptrdiff_t>(opaqueStart),
              g.batches.begin() + static_cast<std::ptrdiff_t>(opaqueEnd), [](const Batch& a, const Batch& b) {
                  if (a.queue != b.queue) return a.queue < b.queue;
                  if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
                  return a.firstInstance < b.firstInstance;
              });

    // Transparent items: back to front along the camera's sort axis.
    order.clear();
    for (uint32_t i = 0; i < items.size(); ++i) {
        const DrawItem& it = items[i];
        if (!it.mesh || !it.material || !it.material->GetShader()) continue;
        if (it.mesh->Gpu().generation != gl::Generation() || it.mesh->Gpu().iboBytes == 0) continue;
        if (it.visible && it.material->IsTransparent()) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const DrawItem& x = items[a];
        const DrawItem& y = items[b];
        int qx = x.material->GetRenderQueue(), qy = y.material->GetRenderQueue();
        if (qx != qy) return qx < qy;
        int sx = x.renderer ? x.renderer->SortingOrder() : 0, sy = y.renderer ? y.renderer->SortingOrder() : 0;
        if (sx != sy) return sx < sy;
        Vector3 px(x.renderer ? x.renderer->WorldBounds().center : Vector3(x.world[3]));
        Vector3 py(y.renderer ? y.renderer->WorldBounds().center : Vector3(y.world[3]));
        float dx = camera.TransparencySortDistance(px), dy = camera.TransparencySortDistance(py);
        if (dx != dy) return dx > dy;
        return a < b;
    });
    const size_t transparentStart = g.batches.size();
    for (size_t k = 0; k < order.size(); ++k) {
        const DrawItem& it = items[order[k]];
        Batch* last = g.batches.size() > transparentStart ? &g.batches.back() : nullptr;
        uint32_t inst = g.AddInstance(it.world, it.tint);
        if (last && !it.bones && !last->item->bones && last->material == it.material && last->item->texture == it.texture && last->mesh == it.mesh &&
            last->subMesh == it.subMesh) {
            ++last->count;
            continue;
        }
        g.batches.push_back(Batch{Pass::Transparent, it.mesh, it.subMesh, it.material, &it, inst, 1,
                                  it.material->GetRenderQueue(), 0, 0});
    }
    const size_t transparentEnd = g.batches.size();

    // Shadow casters: opaque items grouped by mesh alone.
    Light* sun = SunLight();
    const RenderSettings& rs = _settings;
    g.shadowsOn = sun && sun->Shadows() != LightShadows::None && sun->ShadowStrength() > 0 && rs.shadowDistance > 0;
    size_t shadowStart = g.batches.size(), shadowEnd = shadowStart;
    if (g.shadowsOn) {
        order.clear();
        for (uint32_t i = 0; i < items.size(); ++i) {
            const DrawItem& it = items[i];
            if (!it.castShadows || !it.mesh || !it.material || it.material->IsTransparent()) continue;
            // Casters beyond the shadow distance cannot shade what the map covers.
            if (it.renderer) {
                const Bounds b = it.renderer->WorldBounds();
                if (glm::length(b.ClosestPoint(camPos) - camPos) > rs.shadowDistance + glm::length(b.extents)) continue;
            }
            if (it.mesh->Gpu().generation != gl::Generation() || it.mesh->Gpu().iboBytes == 0) continue;
            if (it.mesh->Topology(it.subMesh) != MeshTopology::Triangles) continue;
            order.push_back(i);
        }
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const DrawItem& x = items[a];
            const DrawItem& y = items[b];
            if (x.mesh != y.mesh) return x.mesh < y.mesh;
            if (x.subMesh != y.subMesh) return x.subMesh < y.subMesh;
            if ((x.bones != nullptr) != (y.bones != nullptr)) return x.bones == nullptr;
            return a < b;
        });
        for (size_t k = 0; k < order.size(); ++k) {
            const DrawItem& it = items[order[k]];
            Batch* last = g.batches.size() > shadowStart ? &g.batches.back() : nullptr;
            uint32_t inst = g.AddInstance(it.world, it.tint);
            if (last && !it.bones && !last->item->bones && last->mesh == it.mesh && last->subMesh == it.subMesh) {
                ++last->count;
                continue;
            }
            g.batches.push_back(Batch{Pass::Shadow, it.mesh, it.subMesh, it.material, &it, inst, 1, 0, 0, 0});
        }
        shadowEnd = g.batches.size();
    }

    // Outlines of visible renderers, grouped by mesh.
    g.outlineItems.clear();
    auto& outlines = g.outlineSnapshot;
    outlines.assign(_outlines.begin(), _outlines.end());
    const float outlineScale = static_cast<float>(vh) / 720.0f;
    for (Outline* o : outlines) {
        if (o->_registryIndex < 0) continue;
        const auto& targets = o->Targets();  // takes a raised needs-update flag first
        const Color color = o->AppliedColor();
        if (color.a <= 0 || o->OutlineWidth() <= 0) continue;
        for (const Ref<MeshRenderer>& ref : targets) {
            MeshRenderer* mr = ref.Get();
            if (!mr || mr->_registryIndex < 0) continue;
            SceneObject* so = mr->GetSceneObject();
            if (!(mask & (1u << (so->GetLayer() & 31)))) continue;
            Mesh* mesh = mr->CurrentMesh();
            if (!mesh || !TestPlanesAABB(planes, mr->WorldBounds())) continue;
            if (!g.EnsureMesh(*mesh)) continue;
            g.EnsureOutlineNormals(*mesh);
            const Matrix4 world = mr->GetTransform()->LocalToWorldMatrix();
            for (int s = 0; s < mesh->SubMeshCount(); ++s)
                if (mesh->Topology(s) == MeshTopology::Triangles)
                    g.outlineItems.push_back({mesh, s, world, color, o->OutlineWidth() * std::max(outlineScale, 0.5f)});
        }
    }
    std::sort(g.outlineItems.begin(), g.outlineItems.end(), [](const Gpu::OutlineItem& a, const Gpu::OutlineItem& b) {
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.subMesh != b.subMesh) return a.subMesh < b.subMesh;
        return a.width < b.width;
    });
    const size_t outlineStart = g.batches.size();
    for (const auto& oi : g.outlineItems) {
        Batch* last = g.batches.size() > outlineStart ? &g.batches.back() : nullptr;
        uint32_t inst = g.AddInstance(oi.world, oi.color);
        if (last && last->mesh == oi.mesh && last->subMesh == oi.subMesh && last->width == oi.width) {
            ++last->count;
            continue;
        }
        g.batches.push_back(Batch{Pass::OutlineHull, oi.mesh, oi.subMesh, nullptr, nullptr, inst, 1, 0, 0, oi.width});
    }
    const size_t outlineEnd = g.batches.size();
    g.UploadInstances();

    // The sky: for the view's rotation and projection (where the camera stands does not change
    // it), cached when the same view comes again. A cache is drawn here, before anything of
    // this camera is queued, so reading it back waits for nothing else.
    const bool skybox = camera.ClearFlags() == CameraClearFlags::Skybox;
    Matrix4 viewRotation = view;
    viewRotation[3] = Vector4(0, 0, 0, 1);
    const Matrix4 invSkyVp = glm::inverse(proj * viewRotation);
    const Vector3 skyTop = Linear(rs.skyTopColor), skyHorizon = Linear(rs.skyHorizonColor);
    const Vector3 skyBelow = Linear(rs.fog ? rs.fogColor : rs.skyHorizonColor);
    const Vector4 skyParams(rs.starDensity, rs.moonSize, rs.moonGlow, rs.skyGradientPower);
    const ShaderProgram* skyProgram = skybox ? g.sky->Program(0) : nullptr;
    const ShaderProgram* skyCopy = skyProgram && g.skyCopy ? g.skyCopy->Program(0) : nullptr;
    auto useSkyProgram = [&] {
        const ShaderProgram& p = *skyProgram;
        gl::UseProgram(p.id);
        UniformM(p, Uniform::InvViewProj, invSkyVp);
        Uniform3(p, Uniform::SkyTop, skyTop);
        Uniform3(p, Uniform::SkyHorizon, skyHorizon);
        Uniform3(p, Uniform::FogColor, skyBelow);
        Uniform4(p, Uniform::SkyParams, skyParams);
        Uniform3(p, Uniform::MoonDir, rs.moonDirection);
    };
    Gpu::SkyCache* skyCache = nullptr;
    if (skyCopy) {
        std::array<float, 34> key{};
        size_t k = 0;
        auto put = [&](const float* v, size_t n) {
            for (size_t i = 0; i < n; ++i) key[k++] = v[i];
        };
        put(glm::value_ptr(invSkyVp), 16);
        put(glm::value_ptr(skyTop), 3);
        put(glm::value_ptr(skyHorizon), 3);
        put(glm::value_ptr(skyBelow), 3);
        put(glm::value_ptr(skyParams), 4);
        put(glm::value_ptr(rs.moonDirection), 3);
        key[k++] = static_cast<float>(vw);
        key[k++] = static_cast<float>(vh);
        for (Gpu::SkyCache& c : g.skyCaches)
            if (c.used && c.key == key) skyCache = &c;
        if (skyCache && (!skyCache->rendered || skyCache->width != vw || skyCache->height != vh)) {
            useSkyProgram();
            if (!g.RenderSkyCache(*skyCache, vw, vh)) skyCopy = nullptr;
        } else if (!skyCache) {
            // A view not seen before: kept in the slot used least recently, drawn directly.
            skyCache = &g.skyCaches[0];
            for (Gpu::SkyCache& c : g.skyCaches)
                if (c.lastFrame < skyCache->lastFrame) skyCache = &c;
            skyCache->key = key;
            skyCache->used = true;
            skyCache->rendered = false;
        }
        skyCache->lastFrame = _frame;
    }

    // Shadow map.
    if (g.shadowsOn) {
        const int size = std::clamp(rs.shadowResolution, 256, 4096);
        g.EnsureShadowMap(size);
        // Fit a square around the camera's view up to the shadow distance.
        const float far = std::min(camera.FarClipPlane(), rs.shadowDistance);
        Matrix4 invVp = glm::inverse(proj * view);
        Vector3 corners[8];
        int ci = 0;
        // The far plane of the slice in clip z: project a point at distance `far`.
        Vector4 farClip = proj * Vector4(0, 0, far, 1);
        float farNdc = std::clamp(farClip.z / farClip.w, -1.0f, 1.0f);
        for (float z : {-1.0f, farNdc})
            for (float y : {-1.0f, 1.0f})
                for (float x : {-1.0f, 1.0f}) {
                    Vector4 p = invVp * Vector4(x, y, z, 1);
                    corners[ci++] = Vector3(p) / p.w;
                }
        Vector3 centre(0);
        for (const Vector3& c : corners) centre += c / 8.0f;
        float radius = 0;
        for (const Vector3& c : corners) radius = std::max(radius, glm::length(c - centre));
        radius = std::ceil(radius);
        Vector3 dir = glm::normalize(sun->GetTransform()->Forward());
        Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        Matrix4 lightView = glm::lookAtLH(centre - dir * (radius + 100.0f), centre, up);
        // Snap the centre to shadow texels so edges do not crawl as the camera moves.
        Vector4 lc = lightView * Vector4(centre, 1);
        float texel = 2.0f * radius / static_cast<float>(size);
        float sx = std::floor(lc.x / texel) * texel - lc.x, sy = std::floor(lc.y / texel) * texel - lc.y;
        Matrix4 lightProj = glm::orthoLH_NO(-radius + sx, radius + sx, -radius + sy, radius + sy, 0.0f, 2.0f * radius + 200.0f);
        lightProj = glm::translate(Matrix4(1), Vector3(0)) * lightProj;
        g.lightViewProj = lightProj * lightView;
        gl::BindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
        gl::Viewport(0, 0, size, size);
        gl::Disable(GL_SCISSOR_TEST);
        gl::Disable(GL_STENCIL_TEST);
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(GL_LEQUAL);
        gl::DepthMask(GL_TRUE);
        gl::ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl::Clear(GL_DEPTH_BUFFER_BIT);
        gl::Disable(GL_CULL_FACE);
        gl::Enable(GL_POLYGON_OFFSET_FILL);
        gl::PolygonOffset(1.5f, 3.0f);
        GlBlend(false);
        for (size_t b = shadowStart; b < shadowEnd; ++b) {
            const Batch& bt = g.batches[b];
            const bool skinned = bt.item->bones != nullptr;
            const ShaderProgram* prog = g.shadow->Program(skinned ? static_cast<uint32_t>(VARIANT_SKINNED) : 0u);
            if (!prog) break;
            gl::UseProgram(prog->id);
            UniformM(*prog, Uniform::ViewProj, g.lightViewProj);
            if (skinned) {
                int loc = prog->uniforms[static_cast<int>(Uniform::Bones)];
                if (loc >= 0) gl::UniformMatrix4fv(loc, std::min(bt.item->boneCount, 64), GL_FALSE, glm::value_ptr(bt.item->bones[0]));
            }
            g.DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
            ++_stats.shadowDrawCalls;
        }
        gl::Disable(GL_POLYGON_OFFSET_FILL);
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    // The camera's target.
    gl::BindFramebuffer(GL_FRAMEBUFFER, target ? target->Framebuffer() : 0);
    gl::Viewport(vx, vy, vw, vh);
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(vx, vy, vw, vh);
    gl::DepthMask(GL_TRUE);
    gl::StencilMask(0xff);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    g.viewport = Vector2(static_cast<float>(vw), static_cast<float>(vh));
    switch (camera.ClearFlags()) {
        case CameraClearFlags::SolidColor: {
            const Color& c = camera.BackgroundColor();
            gl::ClearColor(c.r, c.g, c.b, c.a);
            gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Skybox:
            // The sky is drawn after the opaque objects, where nothing covers it.
            gl::Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth: gl::Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }

    // Frame uniforms for every material pass.
    const Vector3 lightDir = sun ? glm::normalize(sun->GetTransform()->Forward()) : Vector3(0, -1, 0);
    const Vector3 lightColor = sun ? Linear(sun->GetColor()) * sun->Intensity() : Vector3(0);
    const float ai = rs.ambientIntensity;
    const Vector4 fogParams(rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity,
                            rs.fog ? static_cast<float>(static_cast<int>(rs.fogMode)) : 0.0f);
    const float shadowTexel = g.shadowSize > 0 ? 1.0f / static_cast<float>(g.shadowSize) : 0.0f;
    const uint32_t fogVariant = rs.fog ? (static_cast<uint32_t>(rs.fogMode) << VARIANT_FOG_SHIFT) & VARIANT_FOG_MASK : 0u;
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_STENCIL_TEST);
    gl::FrontFace(GL_CW);
    (void)camFwd;

    auto drawMaterialBatch = [&](const Batch& bt, bool transparent) {
        Material& m = *bt.material;
        Shader* shader = m.GetShader();
        const bool skinned = bt.item->bones != nullptr;
        Texture* tex = bt.item->texture ? bt.item->texture : m.GetMainTexture().get();
        const float cutoff = m.AlphaCutoff();
        const ShaderKind kind = shader->Kind();
        const bool receive = kind == ShaderKind::Lit && g.shadowsOn && (!bt.item->renderer || bt.item->renderer->ReceiveShadows());
        const bool fogged = kind == ShaderKind::Lit || kind == ShaderKind::Unlit || kind == ShaderKind::Sprite ||
                            kind == ShaderKind::Line || kind == ShaderKind::Particle;
        uint32_t variant = fogged ? fogVariant : 0u;
        if (skinned) variant |= VARIANT_SKINNED;
        if (cutoff > 0) variant |= VARIANT_ALPHATEST;
        if (tex) variant |= VARIANT_TEXTURED;
        if (receive) variant |= sun->Shadows() == LightShadows::Soft ? VARIANT_SHADOWS_SOFT : VARIANT_SHADOWS_HARD;
        const ShaderProgram* p = shader->Program(variant);
        if (!p) return;
        gl::UseProgram(p->id);
        const BlendFactor src = m.SourceBlend(), dst = m.DestinationBlend();
        const bool blend = !(src == BlendFactor::One && dst == BlendFactor::Zero);
        GlBlend(blend, GlFactor(src), GlFactor(dst));
        gl::DepthMask(m.ZWrite() ? GL_TRUE : GL_FALSE);
        const bool twoSided = kind == ShaderKind::Sprite || kind == ShaderKind::Line || kind == ShaderKind::Particle ||
                              transparent || (m.HasProperty(Material::ID_CULL) && m.GetInt(Material::ID_CULL) == 0);
        if (twoSided)
            gl::Disable(GL_CULL_FACE);
        else
            gl::Enable(GL_CULL_FACE);
        UniformM(*p, Uniform::ViewProj, vp);
        Uniform3(*p, Uniform::CameraPos, camPos);
        Uniform4(*p, Uniform::Color, LinearA(m.GetColor()));
        Uniform4(*p, Uniform::MainTexST, ST(m));
        Uniform1(*p, Uniform::Cutoff, cutoff);
        Uniform1(*p, Uniform::Premultiply,
                 src == BlendFactor::One && dst == BlendFactor::OneMinusSrcAlpha ? 1.0f : 0.0f);
        Uniform3(*p, Uniform::FogColor, Linear(rs.fogColor));
        Uniform4(*p, Uniform::FogParams, fogParams);
        gl::ActiveTexture(GL_TEXTURE0);
        if (!tex || !tex->Bind()) g.white->Bind();
        UniformI(*p, Uniform::MainTex, 0);
        if (kind == ShaderKind::Lit) {
            Uniform3(*p, Uniform::LightDir, lightDir);
            Uniform3(*p, Uniform::LightColor, lightColor);
            Uniform3(*p, Uniform::AmbientSky, Linear(rs.ambientSkyColor) * ai);
            Uniform3(*p, Uniform::AmbientEquator, Linear(rs.ambientEquatorColor) * ai);
            Uniform3(*p, Uniform::AmbientGround, Linear(rs.ambientGroundColor) * ai);
            Vector3 emission(0);
            if (m.HasProperty(Material::ID_EMISSION_COLOR)) emission = Linear(m.GetColor(Material::ID_EMISSION_COLOR));
            Uniform3(*p, Uniform::Emission, emission);
            float smooth = m.HasProperty(Material::ID_GLOSSINESS)   ? m.GetFloat(Material::ID_GLOSSINESS)
                           : m.HasProperty(Material::ID_SMOOTHNESS) ? m.GetFloat(Material::ID_SMOOTHNESS)
                                                                    : 0.3f;
            Vector3 specular;
            if (shader->GetName() == "Standard (Specular setup)" && m.HasProperty(Material::ID_SPEC_COLOR)) {
                specular = Linear(m.GetColor(Material::ID_SPEC_COLOR));
            } else {
                float metallic = m.GetFloat(Material::ID_METALLIC);
                specular = glm::mix(Vector3(0.04f), Vector3(LinearA(m.GetColor())), metallic);
            }
            Uniform4(*p, Uniform::Specular, Vector4(specular, std::exp2(10.0f * std::clamp(smooth, 0.0f, 1.0f) + 1.0f)));
            Uniform4(*p, Uniform::ShadowParams,
                     Vector4(sun ? sun->ShadowStrength() : 0, shadowTexel, sun ? sun->ShadowBias() : 0,
                             !receive ? 0.0f : sun->Shadows() == LightShadows::Soft ? 2.0f : 1.0f));
            UniformM(*p, Uniform::LightViewProj, g.lightViewProj);
            gl::ActiveTexture(GL_TEXTURE1);
            gl::BindTexture(GL_TEXTURE_2D, receive ? g.shadowTex : 0);
            UniformI(*p, Uniform::ShadowMap, 1);
            gl::ActiveTexture(GL_TEXTURE0);
        }
        if (skinned) {
            int loc = p->uniforms[static_cast<int>(Uniform::Bones)];
            if (loc >= 0)
                gl::UniformMatrix4fv(loc, std::min(bt.item->boneCount, 64), GL_FALSE, glm::value_ptr(bt.item->bones[0]));
        }
        g.DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
    };

    auto drawSky = [&]() {
        if (!skyProgram) return;
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(GL_LEQUAL);
        gl::DepthMask(GL_FALSE);
        gl::Disable(GL_CULL_FACE);
        gl::Disable(GL_STENCIL_TEST);
        GlBlend(false);
        if (skyCopy && skyCache && skyCache->rendered) {
            gl::UseProgram(skyCopy->id);
            gl::ActiveTexture(GL_TEXTURE0);
            gl::BindTexture(GL_TEXTURE_2D, skyCache->tex);
            UniformI(*skyCopy, Uniform::MainTex, 0);
            const int origin = skyCopy->uniforms[static_cast<int>(Uniform::ViewportOrigin)];
            if (origin >= 0) gl::Uniform2f(origin, static_cast<float>(vx), static_cast<float>(vy));
        } else {
            useSkyProgram();
        }
        gl::BindVertexArray(g.emptyVao);
        gl::DrawArrays(GL_TRIANGLES, 0, 3);
        ++_stats.drawCalls;
        gl::DepthMask(GL_TRUE);
    };

    for (size_t b = opaqueStart; b < opaqueEnd; ++b) drawMaterialBatch(g.batches[b], false);
    if (camera.ClearFlags() == CameraClearFlags::Skybox) drawSky();

    // Outlines: mark the outlined silhouettes in the stencil, then draw the widened hulls
    // around them.
    if (outlineEnd > outlineStart) {
        const ShaderProgram* mp = g.mask->Program(0);
        const ShaderProgram* op = g.outline->Program(0);
        if (mp && op) {
            gl::Enable(GL_STENCIL_TEST);
            gl::StencilMask(0xff);
            gl::StencilFunc(GL_ALWAYS, 1, 0xff);
            gl::StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            gl::ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            gl::DepthMask(GL_FALSE);
            gl::Disable(GL_DEPTH_TEST);
            gl::Disable(GL_CULL_FACE);
            GlBlend(false);
            gl::UseProgram(mp->id);
            UniformM(*mp, Uniform::ViewProj, vp);
            for (size_t b = outlineStart; b < outlineEnd; ++b) {
                const Batch& bt = g.batches[b];
                g.DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
            }
            gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl::Enable(GL_DEPTH_TEST);
            gl::StencilFunc(GL_NOTEQUAL, 1, 0xff);
            gl::StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            GlBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gl::UseProgram(op->id);
            UniformM(*op, Uniform::ViewProj, vp);
            int vloc = op->uniforms[static_cast<int>(Uniform::Viewport)];
            if (vloc >= 0) gl::Uniform2f(vloc, g.viewport.x, g.viewport.y);
            for (size_t b = outlineStart; b < outlineEnd; ++b) {
                const Batch& bt = g.batches[b];
                Uniform1(*op, Uniform::OutlineWidth, bt.width);
                g.DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
            }
            gl::Disable(GL_STENCIL_TEST);
        }
    }

    for (size_t b = transparentStart; b < transparentEnd; ++b) drawMaterialBatch(g.batches[b], true);

    gl::DepthMask(GL_TRUE);
    GlBlend(false);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_SCISSOR_TEST);
    gl::BindVertexArray(0);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// ---------------------------------------------------------------------------------------------
// Overlays

void RenderSystem::DrawOverlays() {
    Gpu& g = *_gpu;
    if (_overlays.empty()) return;
    if (_overlaysDirty) {
        std::stable_sort(_overlays.begin(), _overlays.end(),
                         [](OverlayDrawer* a, OverlayDrawer* b) { return a->OverlayOrder() < b->OverlayOrder(); });
        _overlaysDirty = false;
    }
    auto& snapshot = g.overlaySnapshot;
    snapshot.assign(_overlays.begin(), _overlays.end());
    OverlayBatch& batch = _overlayBatch;  // kept: its buffers are reused every frame
    batch._system = this;
    batch.Begin(Screen::Width(), Screen::Height());
    for (size_t i = 0; i < snapshot.size(); ++i) {
        OverlayDrawer* d = snapshot[i];
        if (!d) continue;
        d->DrawOverlay(batch);
        batch.Flush();
        batch.SetClipRect(std::nullopt);
        batch.SetStencil(OverlayStencil::Off);
        batch.SetBlend(OverlayBlend::Alpha);
    }
    batch.Flush();
    _stats.drawCalls += batch.DrawCalls();
    gl::Disable(GL_SCISSOR_TEST);
    gl::Disable(GL_STENCIL_TEST);
    GlBlend(false);
}

void OverlayBatch::Begin(int width, int height) {
    _width = width;
    _height = height;
    _drawCalls = 0;
    _texture = nullptr;
    _clip.reset();
    _stencil = OverlayStencil::Off;
    _blend = OverlayBlend::Alpha;
    _colorWrites = true;
    _vertices.reserve(4096);
    _indices.reserve(6144);
}

void OverlayBatch::SetClipRect(std::optional<Rect> clip) {
    if (clip == _clip) return;
    Flush();
    _clip = clip;
}

void OverlayBatch::SetStencil(OverlayStencil mode, uint8_t ref, bool colorWrites) {
    if (mode == _stencil && ref == _stencilRef && colorWrites == _colorWrites) return;
    Flush();
    _stencil = mode;
    _stencilRef = ref;
    _colorWrites = colorWrites;
}

void OverlayBatch::ClearStencil() {
    Flush();
    if (gl::Generation() == 0) return;
    gl::Disable(GL_SCISSOR_TEST);
    gl::StencilMask(0xff);
    gl::ClearStencil(0);
    gl::Clear(GL_STENCIL_BUFFER_BIT);
}

void OverlayBatch::SetBlend(OverlayBlend blend) {
    if (blend == _blend) return;
    Flush();
    _blend = blend;
}

void OverlayBatch::Use(Texture* texture) {
    if (texture != _texture) {
        Flush();
        _texture = texture;
    }
}

void OverlayBatch::DrawQuad(Texture* texture, const Vector2& min, const Vector2& max, const Color& color,
                            const Vector4& uv) {
    const Vector2 corners[4] = {{min.x, min.y}, {min.x, max.y}, {max.x, max.y}, {max.x, min.y}};
    const Vector2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
    DrawQuad(texture, corners, uvs, color);
}

void OverlayBatch::DrawQuad(Texture* texture, const Vector2 corners[4], const Vector2 uvs[4], const Color& color) {
    Use(texture);
    const uint32_t base = static_cast<uint32_t>(_vertices.size());
    const Color32 c = Color32::From(color);
    for (int i = 0; i < 4; ++i) _vertices.push_back(OverlayVertex{corners[i], uvs[i], c});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) _indices.push_back(base + i);
}

void OverlayBatch::DrawTriangles(Texture* texture, const OverlayVertex* vertices, size_t vertexCount,
                                 const uint32_t* indices, size_t indexCount) {
    Use(texture);
    const uint32_t base = static_cast<uint32_t>(_vertices.size());
    _vertices.insert(_vertices.end(), vertices, vertices + vertexCount);
    for (size_t i = 0; i + 2 < indexCount + 0 && i < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount) continue;
        _indices.push_back(base + indices[i]);
        _indices.push_back(base + indices[i + 1]);
        _indices.push_back(base + indices[i + 2]);
    }
}

void OverlayBatch::Flush() {
    if (_indices.empty()) {
        _vertices.clear();
        return;
    }
    if (gl::Generation() == 0 || !_system) {
        _vertices.clear();
        _indices.clear();
        return;
    }
    auto& g = *_system->_gpu;
    const ShaderProgram* p = g.ui ? g.ui->Program(0) : nullptr;
    if (p) {
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::Viewport(0, 0, _width, _height);
        gl::Disable(GL_DEPTH_TEST);
        gl::DepthMask(GL_FALSE);
        gl::Disable(GL_CULL_FACE);
        if (_clip) {
            gl::Enable(GL_SCISSOR_TEST);
            int x = static_cast<int>(std::floor(_clip->x)), y = static_cast<int>(std::floor(_clip->y));
            int w = static_cast<int>(std::ceil(_clip->x + _clip->width)) - x;
            int h = static_cast<int>(std::ceil(_clip->y + _clip->height)) - y;
            gl::Scissor(x, y, std::max(w, 0), std::max(h, 0));
        } else {
            gl::Disable(GL_SCISSOR_TEST);
        }
        switch (_stencil) {
            case OverlayStencil::Off: gl::Disable(GL_STENCIL_TEST); break;
            case OverlayStencil::Write:
                gl::Enable(GL_STENCIL_TEST);
                gl::StencilMask(0xff);
                gl::StencilFunc(GL_ALWAYS, _stencilRef, 0xff);
                gl::StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
                break;
            case OverlayStencil::TestEqual:
                gl::Enable(GL_STENCIL_TEST);
                gl::StencilMask(0x00);
                gl::StencilFunc(GL_EQUAL, _stencilRef, 0xff);
                gl::StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                break;
        }
        gl::ColorMask(_colorWrites, _colorWrites, _colorWrites, _colorWrites);
        switch (_blend) {
            case OverlayBlend::Alpha: GlBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
            case OverlayBlend::Additive: GlBlend(true, GL_SRC_ALPHA, GL_ONE); break;
            case OverlayBlend::Premultiplied: GlBlend(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
        }
        gl::UseProgram(p->id);
        UniformM(*p, Uniform::ViewProj,
                 glm::ortho(0.0f, static_cast<float>(_width), 0.0f, static_cast<float>(_height), -1.0f, 1.0f));
        Uniform1(*p, Uniform::Premultiply, _blend == OverlayBlend::Premultiplied ? 1.0f : 0.0f);
        gl::ActiveTexture(GL_TEXTURE0);
        Texture* tex = _texture;
        if (!tex || !tex->Bind()) {
            tex = g.white.get();
            g.white->Bind();
        }
        Uniform1(*p, Uniform::TexSrgb, tex->IsSrgb() ? 1.0f : 0.0f);
        UniformI(*p, Uniform::MainTex, 0);
        gl::BindVertexArray(g.overlayVao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.overlayVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(OverlayVertex)), _vertices.data(),
                       GL_STREAM_DRAW);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_indices.size() * sizeof(uint32_t)),
                       _indices.data(), GL_STREAM_DRAW);
        gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(_indices.size()), GL_UNSIGNED_INT, nullptr);
        gl::BindVertexArray(0);
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl::StencilMask(0xff);
        ++_drawCalls;
    }
    _vertices.clear();
    _indices.clear();
}

// ---------------------------------------------------------------------------------------------
// Read-back, blits, captures

bool RenderSystem::ReadTargetPixels(RenderTexture* target, Texture2D& into, int x, int y, int width, int height,
                                    int destX, int destY) {
    if (!_gpu->Ensure()) return false;
    if (target && !target->Create()) return false;
    const int tw = target ? target->Width() : Screen::Width();
    const int th = target ? target->Height() : Screen::Height();
    // Clip the rectangle to the target.
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + width, tw), y1 = std::min(y + height, th);
    if (x1 <= x0 || y1 <= y0) {
        Log::Warning("ReadPixels: the rectangle lies outside the render target");
        return false;
    }
    const int w = x1 - x0, h = y1 - y0;
    destX += x0 - x;
    destY += y0 - y;
    if (into.Width() < destX + w || into.Height() < destY + h)
        into.Reinitialize(std::max(into.Width(), destX + w), std::max(into.Height(), destY + h));
    auto& buf = _gpu->readScratch;
    buf.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    gl::BindFramebuffer(GL_FRAMEBUFFER, target ? target->Framebuffer() : 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, buf.data());
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<Color32> pixels = into.GetPixels32();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const uint8_t* s = &buf[(static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 4];
            pixels[static_cast<size_t>(destY + row) * static_cast<size_t>(into.Width()) + static_cast<size_t>(destX + col)] =
                Color32(s[0], s[1], s[2], s[3]);
        }
    into.SetPixels32(std::move(pixels));
    return true;
}

bool RenderSystem::ReadScreen(Texture2D& into) {
    if (!_gpu->Ensure()) return false;
    into.Reinitialize(Screen::Width(), Screen::Height());
    return ReadTargetPixels(nullptr, into, 0, 0, Screen::Width(), Screen::Height(), 0, 0);
}

void RenderSystem::Blit(Texture& source, RenderTexture* target) {
    Gpu& g = *_gpu;
    if (!g.Ensure()) return;
    if (target && !target->Create()) return;
    const ShaderProgram* p = g.blit->Program(0);
    if (!p) return;
    gl::BindFramebuffer(GL_FRAMEBUFFER, target ? target->Framebuffer() : 0);
    gl::Viewport(0, 0, target ? target->Width() : Screen::Width(), target ? target->Height() : Screen::Height());
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_SCISSOR_TEST);
    gl::Disable(GL_STENCIL_TEST);
    gl::Disable(GL_CULL_FACE);
    GlBlend(false);
    gl::UseProgram(p->id);
    gl::ActiveTexture(GL_TEXTURE0);
    if (!source.Bind()) g.white->Bind();
    UniformI(*p, Uniform::MainTex, 0);
    Uniform1(*p, Uniform::TexSrgb, source.IsSrgb() ? 1.0f : 0.0f);
    gl::BindVertexArray(g.emptyVao);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::BindVertexArray(0);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    ++_stats.drawCalls;
}

void RenderSystem::RunCaptures() {
    if (_captures.empty()) return;
    // Hooks may ask for more captures: this frame serves the ones asked for so far.
    std::vector<Capture> pending;
    pending.swap(_captures);
    for (Capture& c : pending) {
        bool ok = false;
        if (gl::Generation() == 0) {
            Log::Error("Screen capture failed: nothing is drawn without an OpenGL context (" + c.path + ")");
        } else {
            Texture2D shot(Screen::Width(), Screen::Height(), false);
            ok = ReadScreen(shot);
            if (ok) {
                // The screen has no transparency.
                std::vector<Color32> px = shot.GetPixels32();
                for (Color32& p : px) p.a = 255;
                shot.SetPixels32(std::move(px));
                ok = shot.WritePNG(c.path);
            }
            if (ok) Log::Info("Screen captured to " + c.path);
        }
        if (c.done) c.done(ok);
    }
}

}  // namespace hearth
