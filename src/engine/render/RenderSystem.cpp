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
#include "engine/render/LODGroup.h"
#include "engine/render/Outline.h"

namespace hearth {

namespace {

// Set by the first system constructed and cleared by that same system's destructor, so a second
// one neither replaces nor clears it.
RenderSystem* g_instance = nullptr;

// sRGB colour values to linear light (the exact curve).
Vector3 Linear(const Color& c) {
    // Negative channels become 0. Worked values: 0.04045 takes the straight part and gives about
    // 0.0031, while 0.5 takes the power part and gives about 0.214.
    auto f = [](float v) { return v <= 0.04045f ? std::max(v, 0.0f) / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return Vector3(f(c.r), f(c.g), f(c.b));
}
// Alpha is coverage, not light, so it passes through unconverted.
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
    // Reached only by a value outside the enumeration.
    return GL_ONE;
}

// Per-instance data: the model matrix and a tint.
struct InstanceData {
    // Column-major as glm stores it, copied in one piece by AddInstance; the shader side sees it
    // as four vec4 attributes.
    float model[16];
    float color[4];
};
// BindInstances steps through the buffer with this size and reads the tint at byte 64, so the 64 +
// 16 bytes must have no padding.
static_assert(sizeof(InstanceData) == 80);

// Vertex layout of mesh buffers.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};
// The attribute offsets 0, 12, 24 and 32 in EnsureMesh are written out by hand and rely on this
// packing: 12 + 12 + 8 + 4 bytes.
static_assert(sizeof(Vertex) == 36);
struct SkinVertex {
    uint8_t index[4];
    float weight[4];
};
// The weights are read at byte offset 4, straight after the four joint indices.
static_assert(sizeof(SkinVertex) == 20);

// Tells what a batch was built for; the draw loops pick their batches by index ranges noted while
// the batches are appended.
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
    bool receive = false;  // lit: samples the shadow map
};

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
    int64_t lastFrame = 0;
    unsigned tex = 0;
    unsigned fbo = 0;  // reads the texture for the copy
    int width = 0, height = 0;
};

// What the passes of one camera's frame share.
struct CameraView {
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // the viewport in the target's pixels
    Matrix4 view{1}, proj{1}, viewProj{1};
    std::array<Plane, 6> planes{};
    Vector3 position{0};
    uint32_t mask = 0;
    // The sun's shadows this frame: the light's volume (what can cast into the view) and its
    // matrix.
    Light* sun = nullptr;
    bool shadows = false;
    int shadowSize = 0;
    Matrix4 lightViewProj{1};
    std::array<Plane, 6> lightPlanes{};
    // Each pass's range of the frame's batches.
    size_t opaqueBegin = 0, opaqueEnd = 0, transparentBegin = 0, transparentEnd = 0;
    size_t shadowBegin = 0, shadowEnd = 0, outlineBegin = 0, outlineEnd = 0;
    // The sky: drawn directly with these uniforms, or copied from a cache.
    const ShaderProgram* skyProgram = nullptr;
    const ShaderProgram* skyCopy = nullptr;
    SkyCache* skyCache = nullptr;
    bool skyUnder = false;  // the cached sky was copied into the target before anything else
    Matrix4 invSkyViewProj{1};
    Vector3 skyTop{0}, skyHorizon{0}, skyBelow{0};
    Vector4 skyParams{0};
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
    std::array<SkyCache, 2> skyCaches;
    Shader *sky = nullptr, *skyCopy = nullptr, *shadow = nullptr, *outline = nullptr, *mask = nullptr, *blit = nullptr, *ui = nullptr;
    // Reused per frame.
    DrawList items;
    std::vector<uint32_t> order;
    std::vector<uint8_t> receiveScratch;  // per item: draws with the shadow map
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
    // The shadow map as last drawn: skipped when neither the light's view nor any caster
    // changed since.
    bool shadowMapDrawn = false;
    Matrix4 shadowMapViewProj{0};
    uint64_t shadowMapCasters = 0;
    uint64_t viewSerial = 0;  // counts camera views; programs remember the view their uniforms are for
    // Anti-aliasing: the screen's cameras draw into this target, then one pass smooths it
    // onto the screen.
    unsigned aaFbo = 0, aaColor = 0, aaDepth = 0;
    int aaWidth = 0, aaHeight = 0;
    unsigned screenFbo = 0;  // where cameras without a target draw this frame
    Shader* antiAlias = nullptr;
    float time = 0;
    // Points at the system's counters. DrawMesh and RenderSkyCache write through it unchecked, so
    // it must be set before either runs.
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
            if (aaFbo) gl::DeleteFramebuffers(1, &aaFbo);
            if (aaColor) gl::DeleteTextures(1, &aaColor);
            if (aaDepth) gl::DeleteRenderbuffers(1, &aaDepth);
            for (SkyCache& c : skyCaches) {
                if (c.tex) gl::DeleteTextures(1, &c.tex);
                if (c.fbo) gl::DeleteFramebuffers(1, &c.fbo);
            }
        }
        for (SkyCache& c : skyCaches) c = SkyCache{};
        instanceVbo = emptyVao = shadowFbo = shadowTex = overlayVao = overlayVbo = overlayIbo = 0;
        instanceBytes = 0;
        shadowSize = 0;
        aaFbo = aaColor = aaDepth = 0;
        aaWidth = aaHeight = 0;
        screenFbo = 0;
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
        antiAlias = Shader::Find("Hidden/AntiAlias");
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
        shadowMapDrawn = false;
    }

    // The anti-aliasing target at the screen's size; false when it cannot be made.
    bool EnsureAntiAliasTarget(int width, int height) {
        if (width <= 0 || height <= 0 || !antiAlias || !antiAlias->Program(0)) return false;
        if (aaFbo && aaWidth == width && aaHeight == height) return true;
        if (!aaFbo) {
            gl::GenFramebuffers(1, &aaFbo);
            gl::GenTextures(1, &aaColor);
            gl::GenRenderbuffers(1, &aaDepth);
        }
        gl::BindTexture(GL_TEXTURE_2D, aaColor);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl::BindRenderbuffer(GL_RENDERBUFFER, aaDepth);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        gl::BindFramebuffer(GL_FRAMEBUFFER, aaFbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, aaColor, 0);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, aaDepth);
        const bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        aaWidth = ok ? width : 0;
        aaHeight = ok ? height : 0;
        return ok;
    }

    // The smoothing pass: the cameras' picture onto the screen.
    void ResolveAntiAlias() {
        const ShaderProgram* p = antiAlias->Program(0);
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::Viewport(0, 0, aaWidth, aaHeight);
        gl::Disable(GL_SCISSOR_TEST);
        gl::Disable(GL_DEPTH_TEST);
        gl::Disable(GL_STENCIL_TEST);
        gl::Disable(GL_CULL_FACE);
        gl::Disable(GL_BLEND);
        gl::UseProgram(p->id);
        gl::ActiveTexture(GL_TEXTURE0);
        gl::BindTexture(GL_TEXTURE_2D, aaColor);
        const int tex = p->uniforms[static_cast<int>(Uniform::MainTex)];
        if (tex >= 0) gl::Uniform1i(tex, 0);
        const int size = p->uniforms[static_cast<int>(Uniform::Viewport)];
        if (size >= 0) gl::Uniform2f(size, static_cast<float>(aaWidth), static_cast<float>(aaHeight));
        gl::BindVertexArray(emptyVao);
        gl::DrawArrays(GL_TRIANGLES, 0, 3);
        gl::BindVertexArray(0);
        ++stats->drawCalls;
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
            if (!c.fbo) gl::GenFramebuffers(1, &c.fbo);
            gl::BindFramebuffer(GL_FRAMEBUFFER, c.fbo);
            gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.tex, 0);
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
            // The scratch lists grow in doubling steps: a mesh refilled every frame with a few
            // more vertices (particles while their count rises) would otherwise reallocate them
            // on each upload.
            if (p.size() > vertexScratch.capacity()) vertexScratch.reserve(std::max(p.size(), vertexScratch.capacity() * 2));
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
            // Indices go up only when they changed (a mesh skinned on the CPU rewrites its
            // vertices alone).
            if (g.indexVersion != mesh.IndexVersion()) {
                indexScratch.clear();
                size_t count = 0;
                for (int s = 0; s < mesh.SubMeshCount(); ++s) count += mesh.GetTriangles(s).size();
                if (count > indexScratch.capacity()) indexScratch.reserve(std::max(count, indexScratch.capacity() * 2));
                for (int s = 0; s < mesh.SubMeshCount(); ++s) {
                    const auto& idx = mesh.GetTriangles(s);
                    indexScratch.insert(indexScratch.end(), idx.begin(), idx.end());
                }
                const size_t ibytes = indexScratch.size() * sizeof(uint32_t);
                if (mesh.IsDynamic() && ibytes <= g.iboBytes && ibytes > 0) {
                    gl::BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), indexScratch.data());
                } else {
                    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes), indexScratch.data(),
                                   mesh.IsDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
                    g.iboBytes = ibytes;
                }
                g.indexVersion = mesh.IndexVersion();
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

    // Points location 7 of the mesh's vertex array at a buffer of smoothed normals. EnsureMesh
    // must have run first, as it creates the vertex array and gives the location its default.
    void EnsureOutlineNormals(Mesh& mesh) {
        GpuMesh& g = mesh.Gpu();
        // An unreadable mesh keeps whatever location 7 already reads, by default its own normals.
        if (g.outlineVersion == mesh.Version() || !mesh.IsReadable()) return;
        const auto& sn = mesh.SmoothNormals();
        if (!g.outlineVbo) gl::GenBuffers(1, &g.outlineVbo);
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.outlineVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sn.size() * sizeof(Vector3)), sn.data(), GL_STATIC_DRAW);
        // The attribute pointer captures the buffer bound at this moment, so the new buffer has to
        // be bound before it.
        gl::VertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), reinterpret_cast<void*>(0));
        gl::BindVertexArray(0);
        g.outlineVersion = mesh.Version();
    }

    // Sends the instance list to the GPU in one go. It must run after the last AddInstance of a
    // camera and before its first DrawMesh.
    void UploadInstances() {
        const size_t bytes = instances.size() * sizeof(InstanceData);
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        if (bytes > instanceBytes) {
            // At least doubles, so a slowly growing scene reallocates rarely: with 800 bytes held
            // and 880 needed, the buffer becomes 1600.
            instanceBytes = std::max(bytes, instanceBytes * 2);
            gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceBytes), nullptr, GL_STREAM_DRAW);
        } else {
            // Orphan the old storage so the driver need not wait for draws still reading it.
            gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceBytes), nullptr, GL_STREAM_DRAW);
        }
        // Skipped for an empty list, where there is nothing to copy.
        if (bytes) gl::BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
    }

    // Starts the per-instance attributes at a batch's first instance by shifting their offsets, so
    // the draw call needs no base instance. For first = 3 the matrix columns start at bytes 240,
    // 256, 272 and 288, and the tint at 304. The mesh's vertex array must be bound, as it stores
    // the pointers.
    void BindInstances(uint32_t first) {
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t base = static_cast<size_t>(first) * sizeof(InstanceData);
        for (int i = 0; i < 4; ++i)
            gl::VertexAttribPointer(static_cast<GLuint>(8 + i), 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                    reinterpret_cast<void*>(base + static_cast<size_t>(i) * 16));
        gl::VertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(base + 64));
    }

    // Returns the index of the new entry. Batches depend on members being added back to back, so
    // callers add an instance for each item in draw order before deciding whether it joins the
    // last batch.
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

    // One camera's frame, pass by pass (RenderCamera runs them in this order).
    bool BeginView(Camera& camera, CameraView& v);
    void FitShadowVolume(const RenderSettings& rs, Light* sun, CameraView& v);
    void Collect(RenderSystem& sys, CameraView& v);
    void BuildMaterialBatches(CameraView& v);
    void BuildShadowBatches(CameraView& v);
    void BuildOutlineBatches(RenderSystem& sys, CameraView& v);
    void PrepareSky(const RenderSettings& rs, int64_t frame, CameraView& v);
    void DrawShadowMap(CameraView& v);
    void ClearTarget(CameraView& v);
    void DrawMaterialBatches(const RenderSettings& rs, const CameraView& v, size_t begin, size_t end);
    void DrawSky(const RenderSettings& rs, const CameraView& v);
    void DrawOutlines(const CameraView& v);
    void UseSkyProgram(const RenderSettings& rs, const CameraView& v);

    // Draws one submesh for a run of uploaded instances with the program and state already set.
    // EnsureMesh must have accepted the mesh in this context.
    void DrawMesh(Mesh& mesh, int subMesh, uint32_t first, uint32_t count) {
        const size_t n = mesh.IndexCount(subMesh);
        if (n == 0 || count == 0) return;
        gl::BindVertexArray(mesh.Gpu().vao);
        BindInstances(first);
        GLenum mode = mesh.Topology(subMesh) == MeshTopology::Lines ? GL_LINES : GL_TRIANGLES;
        // The index offset is given in bytes: a submesh starting at index 36 begins at byte 144.
        gl::DrawElementsInstanced(mode, static_cast<GLsizei>(n), GL_UNSIGNED_INT,
                                  reinterpret_cast<void*>(mesh.IndexStart(subMesh) * sizeof(uint32_t)),
                                  static_cast<GLsizei>(count));
        ++stats->drawCalls;
        stats->instances += static_cast<int>(count);
        // For example 36 indices drawn for 10 instances add 12 * 10 = 120 triangles; lines are
        // left out of this count.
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
    for (LODGroup* g : _lodGroups) g->_registryIndex = -1;
    _gpu->Release();
    if (g_instance == this) g_instance = nullptr;
}

// For callers that cannot go on without the system; Instance is for those that must cope with its
// absence, such as components being disabled at shutdown.
RenderSystem& RenderSystem::Get() { return Engine::RequireSubsystem<RenderSystem>(); }
RenderSystem* RenderSystem::Instance() { return g_instance; }

PhaseSet RenderSystem::Phases() const { return PhaseSet{Phase::Render, Phase::Capture}; }

// Drawing and reading back are separate phases, so a capture sees the frame with its overlays
// already drawn.
void RenderSystem::OnPhase(Phase phase) {
    if (phase == Phase::Render)
        RenderFrame();
    else if (phase == Phase::Capture)
        RunCaptures();
}

void RenderSystem::OnShutdownAfterWorld() {
    std::vector<Capture> pending;
    pending.swap(_captures);
    for (Capture& c : pending) {
        if (c.done) c.done(false);
        if (c.pixels) c.pixels(false, 0, 0, {});
    }
    _gpu->Release();
    _defaultMaterial.reset();
    for (MeshPtr& m : _primitives) m.reset();
}

bool RenderSystem::IsDrawing() const { return gl::Generation() != 0; }

// The settings live inside the render system, so this needs that system to exist.
RenderSettings& RenderSettings::Get() { return RenderSystem::Get().Settings(); }

// Registries: swap-remove with each member's index, so (un)registering costs O(1).
template <typename T>
static void AddTo(std::vector<T*>& list, T* item) {
    // An index of 0 or more means already listed, which makes a repeated registration harmless.
    if (item->_registryIndex >= 0) return;
    item->_registryIndex = static_cast<int>(list.size());
    list.push_back(item);
}
template <typename T>
static void RemoveFrom(std::vector<T*>& list, T* item) {
    int i = item->_registryIndex;
    // Also checks that the slot really holds this item, so a wrong index cannot remove somebody
    // else's entry.
    if (i < 0 || static_cast<size_t>(i) >= list.size() || list[static_cast<size_t>(i)] != item) return;
    // The last entry fills the gap: removing B from A B C D gives A D C. Order is therefore not
    // kept, which is why cameras have their own version.
    list[static_cast<size_t>(i)] = list.back();
    list[static_cast<size_t>(i)]->_registryIndex = i;
    list.pop_back();
    // Must come last: when the item is itself the final entry, the lines above have just written
    // its old index back into it.
    item->_registryIndex = -1;
}

void RenderSystem::Register(Renderer* r) { AddTo(_renderers, r); }
void RenderSystem::Unregister(Renderer* r) { RemoveFrom(_renderers, r); }
void RenderSystem::Register(Light* l) { AddTo(_lights, l); }
void RenderSystem::Unregister(Light* l) { RemoveFrom(_lights, l); }
void RenderSystem::Register(Outline* o) { AddTo(_outlines, o); }
void RenderSystem::Unregister(Outline* o) { RemoveFrom(_outlines, o); }
void RenderSystem::Register(LODGroup* g) { AddTo(_lodGroups, g); }
void RenderSystem::Unregister(LODGroup* g) { RemoveFrom(_lodGroups, g); }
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

// The brightest registered light gives the direction, colour and shadows for the whole frame; null
// when there is none. Among equals the one earlier in the list wins, and that order can change
// when lights unregister.
Light* RenderSystem::SunLight() const {
    Light* best = nullptr;
    for (Light* l : _lights)
        if (!best || l->Intensity() > best->Intensity()) best = l;
    return best;
}

void RenderSystem::AddOverlay(OverlayDrawer* d) {
    // Null and repeated drawers are ignored, so each is called once a frame.
    if (!d || std::find(_overlays.begin(), _overlays.end(), d) != _overlays.end()) return;
    _overlays.push_back(d);
    // Sorting waits for the next DrawOverlays, which reads each drawer's order then; a new order
    // value by itself does not raise this flag.
    _overlaysDirty = true;
}
void RenderSystem::RemoveOverlay(OverlayDrawer* d) {
    auto it = std::find(_overlays.begin(), _overlays.end(), d);
    // Erasing keeps the others in sequence, so no new sort is needed.
    if (it != _overlays.end()) _overlays.erase(it);
    // A drawer removed while the overlays draw is skipped (the snapshot is checked).
    for (auto& s : _gpu->overlaySnapshot)
        if (s == d) s = nullptr;
}

// Made at first use and then shared; it is dropped at shutdown, and a later call would build it
// anew.
const MaterialPtr& RenderSystem::DefaultMaterial() {
    if (!_defaultMaterial) {
        _defaultMaterial = std::make_shared<Material>(Shader::Find("Standard"));
        _defaultMaterial->SetName("Default-Material");
    }
    return _defaultMaterial;
}

const MeshPtr& RenderSystem::PrimitiveMesh(PrimitiveType type) {
    MeshPtr& m = _primitives[static_cast<int>(type)];
    // Each type is built once, with the default segment count, and the same mesh is handed to all
    // callers, so changing it changes it for all of them.
    if (!m) m = CreatePrimitiveMesh(type);
    return m;
}

void RenderSystem::CaptureScreenshot(const std::string& path, std::function<void(bool)> done) {
    _captures.push_back(Capture{path, std::move(done), {}});
}

void RenderSystem::CaptureScreenPixels(PixelsCallback done) {
    if (done) _captures.push_back(Capture{{}, {}, std::move(done)});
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

// Packs the main texture's scale into xy and its offset into zw, for one uniform.
Vector4 ST(const Material& m) {
    Vector2 s = m.GetMainTextureScale(), o = m.GetMainTextureOffset();
    return Vector4(s.x, s.y, o.x, o.y);
}

void Uniform4(const ShaderProgram& p, Uniform u, const Vector4& v) {
    // The uniform setters share this rule: a negative location means the program lacks that
    // uniform and the call is skipped. They write to the program in use, so UseProgram has to come
    // first.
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
    // No transposing, as glm and GL both keep matrices by columns.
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
    const bool antiAliased = _settings.antiAliasing && _gpu->EnsureAntiAliasTarget(Screen::Width(), Screen::Height());
    _gpu->screenFbo = antiAliased ? _gpu->aaFbo : 0;
    for (Camera* c : cams) {
        if (c->_registryIndex < 0) continue;  // disabled by an earlier camera's renderers
        if (!c->TargetTexture()) screenDrawn = true;
        RenderCamera(*c);
    }
    _gpu->screenFbo = 0;  // a camera drawn on demand later draws to the screen itself
    if (screenDrawn && antiAliased) _gpu->ResolveAntiAlias();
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
    CameraView v;
    if (!g.BeginView(camera, v)) return;
    g.FitShadowVolume(_settings, SunLight(), v);
    g.Collect(*this, v);
    g.batches.clear();
    g.instances.clear();
    g.BuildMaterialBatches(v);
    g.BuildShadowBatches(v);
    g.BuildOutlineBatches(*this, v);
    g.UploadInstances();
    // The sky's cache is drawn before anything of this camera is queued, so reading it back
    // waits for nothing else.
    g.PrepareSky(_settings, _frame, v);
    g.DrawShadowMap(v);
    g.ClearTarget(v);
    g.DrawMaterialBatches(_settings, v, v.opaqueBegin, v.opaqueEnd);
    if (camera.ClearFlags() == CameraClearFlags::Skybox) g.DrawSky(_settings, v);
    g.DrawOutlines(v);
    g.DrawMaterialBatches(_settings, v, v.transparentBegin, v.transparentEnd);
    gl::DepthMask(GL_TRUE);
    GlBlend(false);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_SCISSOR_TEST);
    gl::BindVertexArray(0);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The camera's target, viewport and matrices; false when there is nothing to draw into.
bool RenderSystem::Gpu::BeginView(Camera& camera, CameraView& v) {
    v.camera = &camera;
    v.target = camera.TargetTexture().get();
    if (v.target && !v.target->Create()) return false;
    const int tw = v.target ? v.target->Width() : Screen::Width();
    const int th = v.target ? v.target->Height() : Screen::Height();
    const Rect px = camera.PixelRect();
    v.x = static_cast<int>(std::lround(px.x));
    v.y = static_cast<int>(std::lround(px.y));
    v.width = static_cast<int>(std::lround(px.width));
    v.height = static_cast<int>(std::lround(px.height));
    if (v.width <= 0 || v.height <= 0 || tw <= 0 || th <= 0) return false;
    v.view = camera.WorldToCameraMatrix();
    v.proj = camera.ProjectionMatrix();
    v.viewProj = v.proj * v.view;
    v.planes = CalculateFrustumPlanes(v.viewProj);
    v.position = camera.GetTransform()->Position();
    v.mask = camera.CullingMask();
    ++viewSerial;
    return true;
}

// The shadow map's square: around the camera's view up to the shadow distance, seen from the
// sun, deep enough to hold what stands between the sun and that view. Its volume decides the
// casters (a house outside the view still shades the street in it).
void RenderSystem::Gpu::FitShadowVolume(const RenderSettings& rs, Light* sun, CameraView& v) {
    v.sun = sun;
    v.shadows = sun && sun->Shadows() != LightShadows::None && sun->ShadowStrength() > 0 && rs.shadowDistance > 0;
    if (!v.shadows) return;
    const int size = std::clamp(rs.shadowResolution, 256, 4096);
    v.shadowSize = size;
    const float far = std::min(v.camera->FarClipPlane(), rs.shadowDistance);
    const Matrix4 invVp = glm::inverse(v.viewProj);
    Vector3 corners[8];
    int ci = 0;
    // The far plane of the slice in clip z: project a point at distance `far`.
    const Vector4 farClip = v.proj * Vector4(0, 0, far, 1);
    const float farNdc = std::clamp(farClip.z / farClip.w, -1.0f, 1.0f);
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
    const Vector3 dir = glm::normalize(sun->GetTransform()->Forward());
    const Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    // The light's view looks at the origin along its direction; the centre is snapped to whole
    // texels of it, so edges do not crawl as the camera moves and a view that moved by less
    // than a texel keeps the map it had.
    const Matrix4 lightView = glm::lookAtLH(Vector3(0), dir, up);
    const Vector4 lc = lightView * Vector4(centre, 1);
    const float texel = 2.0f * radius / static_cast<float>(size);
    const float cx = std::floor(lc.x / texel) * texel, cy = std::floor(lc.y / texel) * texel;
    const float cz = std::floor(lc.z / texel) * texel;
    const float depth = 100.0f;  // room for casters between the sun and the view
    const Matrix4 lightProj =
        glm::orthoLH_NO(cx - radius, cx + radius, cy - radius, cy + radius, cz - radius - depth, cz + radius + texel);
    v.lightViewProj = lightProj * lightView;
    v.lightPlanes = CalculateFrustumPlanes(v.lightViewProj);
}

// Renderers the camera sees add their items; with shadows on, renderers outside the view but
// inside the light's volume add theirs as shadow casters only.
void RenderSystem::Gpu::Collect(RenderSystem& sys, CameraView& v) {
    DrawList& list = items;
    list.Clear();
    // Levels of detail: each group's renderers of the levels this view does not show sit out.
    for (LODGroup* group : sys._lodGroups) {
        const int level = group->LevelFor(*v.camera);
        const auto& lods = group->GetLODs();
        for (size_t l = 0; l < lods.size(); ++l) {
            if (static_cast<int>(l) == level) continue;
            for (const Ref<Renderer>& ref : lods[l].renderers)
                if (Renderer* r = ref.Get()) r->_lodHiddenView = viewSerial;
        }
        if (level >= 0)
            for (const Ref<Renderer>& ref : lods[static_cast<size_t>(level)].renderers)
                if (Renderer* r = ref.Get()) r->_lodHiddenView = 0;
    }
    rendererSnapshot.assign(sys._renderers.begin(), sys._renderers.end());
    for (Renderer* r : rendererSnapshot) {
        if (r->_registryIndex < 0 || r->_lodHiddenView == viewSerial) continue;
        SceneObject* o = r->GetSceneObject();
        if (!o || !(v.mask & (1u << (o->GetLayer() & 31)))) continue;
        const Bounds bounds = r->WorldBounds();
        if (TestPlanesAABB(v.planes, bounds)) {
            r->MarkVisible(sys._frame);
            r->CollectDrawItems(*v.camera, list);
            continue;
        }
        ++sys._stats.culled;
        if (!v.shadows || r->ShadowCasting() == ShadowCastingMode::Off || !TestPlanesAABB(v.lightPlanes, bounds)) continue;
        const size_t first = list.Size();
        r->CollectDrawItems(*v.camera, list);
        auto& added = list.Items();
        for (size_t i = first; i < added.size(); ++i) added[i].visible = false;
    }
}

// Opaque and cut-out items grouped by material, texture, mesh and sub-mesh into instanced
// draws, front to back; transparent items back to front along the camera's sort axis.
void RenderSystem::Gpu::BuildMaterialBatches(CameraView& v) {
    auto& list = items.Items();
    const Vector3 camPos = v.position;
    auto distanceOf = [&](const DrawItem& it) {
        Vector3 p(it.world[3]);
        return glm::dot(p - camPos, p - camPos);
    };
    // Receivers outside the light's volume take no shadow (the map does not reach them), so
    // they draw with the plainer program.
    receiveScratch.assign(list.size(), 0);
    for (uint32_t i = 0; i < list.size(); ++i) {
        const DrawItem& it = list[i];
        if (!it.visible || !it.mesh || !it.material || !it.material->GetShader()) continue;
        if (!EnsureMesh(*it.mesh)) continue;
        if (v.shadows && it.material->GetShader()->Kind() == ShaderKind::Lit &&
            (!it.renderer || (it.renderer->ReceiveShadows() && TestPlanesAABB(v.lightPlanes, it.renderer->WorldBounds()))))
            receiveScratch[i] = 1;
    }
    const auto& receive = receiveScratch;
    order.clear();
    for (uint32_t i = 0; i < list.size(); ++i) {
        const DrawItem& it = list[i];
        if (!it.visible || !it.mesh || !it.material || !it.material->GetShader() || it.material->IsTransparent()) continue;
        if (it.mesh->Gpu().generation != gl::Generation() || it.mesh->Gpu().iboBytes == 0) continue;
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const DrawItem& x = list[a];
        const DrawItem& y = list[b];
        int qx = x.material->GetRenderQueue(), qy = y.material->GetRenderQueue();
        if (qx != qy) return qx < qy;
        if (x.material != y.material) return x.material < y.material;
        if (x.texture != y.texture) return x.texture < y.texture;
        if (receive[a] != receive[b]) return receive[a] < receive[b];
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        if (x.subMesh != y.subMesh) return x.subMesh < y.subMesh;
        if ((x.bones != nullptr) != (y.bones != nullptr)) return x.bones == nullptr;
        float dx = distanceOf(x), dy = distanceOf(y);
        if (dx != dy) return dx < dy;
        return a < b;
    });
    auto group = [&](Pass pass, size_t begin, bool sortKey) {
        for (uint32_t i : order) {
            const DrawItem& it = list[i];
            Batch* last = batches.size() > begin ? &batches.back() : nullptr;
            uint32_t inst = AddInstance(it.world, it.tint);
            if (last && !it.bones && !last->item->bones && last->material == it.material && last->item->texture == it.texture &&
                last->mesh == it.mesh && last->subMesh == it.subMesh && last->receive == (receive[i] != 0)) {
                ++last->count;
                continue;
            }
            batches.push_back(Batch{pass, it.mesh, it.subMesh, it.material, &it, inst, 1, it.material->GetRenderQueue(),
                                    sortKey ? distanceOf(it) : 0.0f, 0, receive[i] != 0});
        }
    };
    v.opaqueBegin = batches.size();
    group(Pass::Opaque, v.opaqueBegin, true);
    v.opaqueEnd = batches.size();
    // Front to back by nearest member, within each queue.
    std::sort(batches.begin() + static_cast<std::ptrdiff_t>(v.opaqueBegin),
              batches.begin() + static_cast<std::ptrdiff_t>(v.opaqueEnd), [](const Batch& a, const Batch& b) {
                  if (a.queue != b.queue) return a.queue < b.queue;
                  if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
                  return a.firstInstance < b.firstInstance;
              });

    order.clear();
    for (uint32_t i = 0; i < list.size(); ++i) {
        const DrawItem& it = list[i];
        if (!it.visible || !it.mesh || !it.material || !it.material->GetShader() || !it.material->IsTransparent()) continue;
        if (it.mesh->Gpu().generation != gl::Generation() || it.mesh->Gpu().iboBytes == 0) continue;
        order.push_back(i);
    }
    const Camera& camera = *v.camera;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const DrawItem& x = list[a];
        const DrawItem& y = list[b];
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
    v.transparentBegin = batches.size();
    group(Pass::Transparent, v.transparentBegin, false);
    v.transparentEnd = batches.size();
}

// Shadow casters: opaque triangles inside the light's volume (seen or not), grouped by mesh.
void RenderSystem::Gpu::BuildShadowBatches(CameraView& v) {
    v.shadowBegin = v.shadowEnd = batches.size();
    if (!v.shadows) return;
    auto& list = items.Items();
    order.clear();
    for (uint32_t i = 0; i < list.size(); ++i) {
        const DrawItem& it = list[i];
        if (!it.castShadows || !it.mesh || !it.material || it.material->IsTransparent()) continue;
        if (it.renderer && !TestPlanesAABB(v.lightPlanes, it.renderer->WorldBounds())) continue;
        if (!EnsureMesh(*it.mesh)) continue;
        if (it.mesh->Topology(it.subMesh) != MeshTopology::Triangles) continue;
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const DrawItem& x = list[a];
        const DrawItem& y = list[b];
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        if (x.subMesh != y.subMesh) return x.subMesh < y.subMesh;
        if ((x.bones != nullptr) != (y.bones != nullptr)) return x.bones == nullptr;
        return a < b;
    });
    for (uint32_t i : order) {
        const DrawItem& it = list[i];
        Batch* last = batches.size() > v.shadowBegin ? &batches.back() : nullptr;
        uint32_t inst = AddInstance(it.world, it.tint);
        if (last && !it.bones && !last->item->bones && last->mesh == it.mesh && last->subMesh == it.subMesh) {
            ++last->count;
            continue;
        }
        batches.push_back(Batch{Pass::Shadow, it.mesh, it.subMesh, it.material, &it, inst, 1, 0, 0, 0});
    }
    v.shadowEnd = batches.size();
}

// Outlines of visible renderers, grouped by mesh.
void RenderSystem::Gpu::BuildOutlineBatches(RenderSystem& sys, CameraView& v) {
    outlineItems.clear();
    outlineSnapshot.assign(sys._outlines.begin(), sys._outlines.end());
    const float outlineScale = static_cast<float>(v.height) / 720.0f;
    for (Outline* o : outlineSnapshot) {
        if (o->_registryIndex < 0) continue;
        const auto& targets = o->Targets();  // takes a raised needs-update flag first
        const Color color = o->AppliedColor();
        if (color.a <= 0 || o->OutlineWidth() <= 0) continue;
        for (const Ref<MeshRenderer>& ref : targets) {
            MeshRenderer* mr = ref.Get();
            if (!mr || mr->_registryIndex < 0 || mr->_lodHiddenView == viewSerial) continue;
            SceneObject* so = mr->GetSceneObject();
            if (!(v.mask & (1u << (so->GetLayer() & 31)))) continue;
            Mesh* mesh = mr->CurrentMesh();
            if (!mesh || !TestPlanesAABB(v.planes, mr->WorldBounds())) continue;
            if (!EnsureMesh(*mesh)) continue;
            EnsureOutlineNormals(*mesh);
            const Matrix4 world = mr->GetTransform()->LocalToWorldMatrix();
            for (int s = 0; s < mesh->SubMeshCount(); ++s)
                if (mesh->Topology(s) == MeshTopology::Triangles)
                    outlineItems.push_back({mesh, s, world, color, o->OutlineWidth() * std::max(outlineScale, 0.5f)});
        }
    }
    std::sort(outlineItems.begin(), outlineItems.end(), [](const OutlineItem& a, const OutlineItem& b) {
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.subMesh != b.subMesh) return a.subMesh < b.subMesh;
        return a.width < b.width;
    });
    v.outlineBegin = batches.size();
    for (const auto& oi : outlineItems) {
        Batch* last = batches.size() > v.outlineBegin ? &batches.back() : nullptr;
        uint32_t inst = AddInstance(oi.world, oi.color);
        if (last && last->mesh == oi.mesh && last->subMesh == oi.subMesh && last->width == oi.width) {
            ++last->count;
            continue;
        }
        batches.push_back(Batch{Pass::OutlineHull, oi.mesh, oi.subMesh, nullptr, nullptr, inst, 1, 0, 0, oi.width});
    }
    v.outlineEnd = batches.size();
}

void RenderSystem::Gpu::UseSkyProgram(const RenderSettings& rs, const CameraView& v) {
    const ShaderProgram& p = *v.skyProgram;
    gl::UseProgram(p.id);
    UniformM(p, Uniform::InvViewProj, v.invSkyViewProj);
    Uniform3(p, Uniform::SkyTop, v.skyTop);
    Uniform3(p, Uniform::SkyHorizon, v.skyHorizon);
    Uniform3(p, Uniform::FogColor, v.skyBelow);
    Uniform4(p, Uniform::SkyParams, v.skyParams);
    Uniform3(p, Uniform::MoonDir, rs.moonDirection);
}

// The sky for the view's rotation and projection (where the camera stands does not change
// it): cached the second time the same view comes.
void RenderSystem::Gpu::PrepareSky(const RenderSettings& rs, int64_t frame, CameraView& v) {
    if (v.camera->ClearFlags() != CameraClearFlags::Skybox || !sky) return;
    Matrix4 viewRotation = v.view;
    viewRotation[3] = Vector4(0, 0, 0, 1);
    v.invSkyViewProj = glm::inverse(v.proj * viewRotation);
    v.skyTop = Linear(rs.skyTopColor);
    v.skyHorizon = Linear(rs.skyHorizonColor);
    v.skyBelow = Linear(rs.fog ? rs.fogColor : rs.skyHorizonColor);
    v.skyParams = Vector4(rs.starDensity, rs.moonSize, rs.moonGlow, rs.skyGradientPower);
    v.skyProgram = sky->Program(0);
    v.skyCopy = v.skyProgram && skyCopy ? skyCopy->Program(0) : nullptr;
    if (!v.skyCopy) return;
    std::array<float, 34> key{};
    size_t k = 0;
    auto put = [&](const float* values, size_t n) {
        for (size_t i = 0; i < n; ++i) key[k++] = values[i];
    };
    put(glm::value_ptr(v.invSkyViewProj), 16);
    put(glm::value_ptr(v.skyTop), 3);
    put(glm::value_ptr(v.skyHorizon), 3);
    put(glm::value_ptr(v.skyBelow), 3);
    put(glm::value_ptr(v.skyParams), 4);
    put(glm::value_ptr(rs.moonDirection), 3);
    key[k++] = static_cast<float>(v.width);
    key[k++] = static_cast<float>(v.height);
    SkyCache* cache = nullptr;
    for (SkyCache& c : skyCaches)
        if (c.used && c.key == key) cache = &c;
    if (cache && (!cache->rendered || cache->width != v.width || cache->height != v.height)) {
        UseSkyProgram(rs, v);
        if (!RenderSkyCache(*cache, v.width, v.height)) v.skyCopy = nullptr;
    } else if (!cache) {
        // A view not seen before: kept in the slot used least recently, drawn directly.
        cache = &skyCaches[0];
        for (SkyCache& c : skyCaches)
            if (c.lastFrame < cache->lastFrame) cache = &c;
        cache->key = key;
        cache->used = true;
        cache->rendered = false;
    }
    cache->lastFrame = frame;
    v.skyCache = cache;
}

namespace {

// A fingerprint of what the shadow pass would draw: meshes, their versions, instance data
// and bone matrices.
uint64_t Fingerprint(uint64_t h, const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, p + i, std::min<size_t>(8, bytes - i));
        h = (h ^ word) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    return h;
}

}  // namespace

// The shadow map: skipped when the light's view and every caster are as they were when it
// was last drawn.
void RenderSystem::Gpu::DrawShadowMap(CameraView& v) {
    if (!v.shadows) return;
    EnsureShadowMap(v.shadowSize);
    uint64_t casters = 0xcbf29ce484222325ull;
    for (size_t b = v.shadowBegin; b < v.shadowEnd; ++b) {
        const Batch& bt = batches[b];
        const uint64_t meshKey[3] = {reinterpret_cast<uintptr_t>(bt.mesh), bt.mesh->Version(),
                                     static_cast<uint64_t>(bt.subMesh) << 32 | bt.count};
        casters = Fingerprint(casters, meshKey, sizeof meshKey);
        casters = Fingerprint(casters, &instances[bt.firstInstance], bt.count * sizeof(InstanceData));
        if (bt.item->bones)
            casters = Fingerprint(casters, bt.item->bones, static_cast<size_t>(std::min(bt.item->boneCount, 64)) * sizeof(Matrix4));
    }
    if (shadowMapDrawn && shadowMapCasters == casters && shadowMapViewProj == v.lightViewProj) return;
    shadowMapDrawn = true;
    shadowMapCasters = casters;
    shadowMapViewProj = v.lightViewProj;
    gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    gl::Viewport(0, 0, v.shadowSize, v.shadowSize);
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
    const ShaderProgram* bound = nullptr;
    for (size_t b = v.shadowBegin; b < v.shadowEnd; ++b) {
        const Batch& bt = batches[b];
        const bool skinned = bt.item->bones != nullptr;
        const ShaderProgram* prog = shadow->Program(skinned ? static_cast<uint32_t>(VARIANT_SKINNED) : 0u);
        if (!prog) break;
        if (prog != bound) {
            gl::UseProgram(prog->id);
            UniformM(*prog, Uniform::ViewProj, v.lightViewProj);
            bound = prog;
        }
        if (skinned) {
            int loc = prog->uniforms[static_cast<int>(Uniform::Bones)];
            if (loc >= 0) gl::UniformMatrix4fv(loc, std::min(bt.item->boneCount, 64), GL_FALSE, glm::value_ptr(bt.item->bones[0]));
        }
        DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
        ++stats->shadowDrawCalls;
    }
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void RenderSystem::Gpu::ClearTarget(CameraView& v) {
    gl::BindFramebuffer(GL_FRAMEBUFFER, v.target ? v.target->Framebuffer() : screenFbo);
    gl::Viewport(v.x, v.y, v.width, v.height);
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(v.x, v.y, v.width, v.height);
    gl::DepthMask(GL_TRUE);
    gl::StencilMask(0xff);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    switch (v.camera->ClearFlags()) {
        case CameraClearFlags::SolidColor: {
            const Color& c = v.camera->BackgroundColor();
            gl::ClearColor(c.r, c.g, c.b, c.a);
            gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        }
        case CameraClearFlags::Skybox:
            // A cached sky is copied under everything by a blit (a plain copy of the rows for
            // the software rasterizer, far cheaper than shading the pixels nothing covers);
            // else it is drawn after the opaque objects, where nothing covers it.
            if (!v.target && v.skyCopy && v.skyCache && v.skyCache->rendered && v.skyCache->fbo &&
                v.skyCache->width == v.width && v.skyCache->height == v.height) {
                gl::BindFramebuffer(GL_READ_FRAMEBUFFER, v.skyCache->fbo);
                gl::BlitFramebuffer(0, 0, v.width, v.height, v.x, v.y, v.x + v.width, v.y + v.height, GL_COLOR_BUFFER_BIT,
                                    GL_NEAREST);
                gl::BindFramebuffer(GL_FRAMEBUFFER, screenFbo);
                v.skyUnder = true;
            }
            gl::Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth: gl::Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_STENCIL_TEST);
    gl::FrontFace(GL_CW);
}

// Material batches in their order. A program's view-wide uniforms (matrices, light, fog) are
// set the first time it is used in the view; blend, depth-write, culling and textures change
// only when a batch needs another.
void RenderSystem::Gpu::DrawMaterialBatches(const RenderSettings& rs, const CameraView& v, size_t begin, size_t end) {
    if (begin >= end) return;
    Light* sun = v.sun;
    const Vector3 lightDir = sun ? glm::normalize(sun->GetTransform()->Forward()) : Vector3(0, -1, 0);
    const Vector3 lightColor = sun ? Linear(sun->GetColor()) * sun->Intensity() : Vector3(0);
    const float ai = rs.ambientIntensity;
    const Vector4 fogParams(rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity,
                            rs.fog ? static_cast<float>(static_cast<int>(rs.fogMode)) : 0.0f);
    const Vector3 fogColor = Linear(rs.fogColor);
    const float shadowTexel = v.shadowSize > 0 ? 1.0f / static_cast<float>(v.shadowSize) : 0.0f;
    const uint32_t fogVariant = rs.fog ? (static_cast<uint32_t>(rs.fogMode) << VARIANT_FOG_SHIFT) & VARIANT_FOG_MASK : 0u;
    const bool softShadows = sun && sun->Shadows() == LightShadows::Soft;
    if (v.shadows) {
        gl::ActiveTexture(GL_TEXTURE1);
        gl::BindTexture(GL_TEXTURE_2D, shadowTex);
    }
    gl::ActiveTexture(GL_TEXTURE0);
    // What is bound now (the first batch sets everything).
    const ShaderProgram* boundProgram = nullptr;
    Texture* boundTexture = nullptr;
    bool textureKnown = false;
    int blendState = -1, cullState = -1, depthWrite = -1;
    for (size_t b = begin; b < end; ++b) {
        const Batch& bt = batches[b];
        Material& m = *bt.material;
        Shader* shader = m.GetShader();
        const bool skinned = bt.item->bones != nullptr;
        Texture* tex = bt.item->texture ? bt.item->texture : m.GetMainTexture().get();
        const float cutoff = m.AlphaCutoff();
        const ShaderKind kind = shader->Kind();
        const bool receive = bt.receive;
        const bool fogged = kind == ShaderKind::Lit || kind == ShaderKind::Unlit || kind == ShaderKind::Sprite ||
                            kind == ShaderKind::Line || kind == ShaderKind::Particle;
        uint32_t variant = fogged ? fogVariant : 0u;
        if (skinned) variant |= VARIANT_SKINNED;
        if (cutoff > 0) variant |= VARIANT_ALPHATEST;
        if (tex) variant |= VARIANT_TEXTURED;
        if (receive) variant |= softShadows ? VARIANT_SHADOWS_SOFT : VARIANT_SHADOWS_HARD;
        const ShaderProgram* p = shader->Program(variant);
        if (!p) continue;
        if (p != boundProgram) {
            gl::UseProgram(p->id);
            boundProgram = p;
        }
        if (p->viewSerial != viewSerial) {
            p->viewSerial = viewSerial;
            UniformM(*p, Uniform::ViewProj, v.viewProj);
            Uniform3(*p, Uniform::CameraPos, v.position);
            Uniform3(*p, Uniform::FogColor, fogColor);
            Uniform4(*p, Uniform::FogParams, fogParams);
            UniformI(*p, Uniform::MainTex, 0);
            if (kind == ShaderKind::Lit) {
                Uniform3(*p, Uniform::LightDir, lightDir);
                Uniform3(*p, Uniform::LightColor, lightColor);
                Uniform3(*p, Uniform::AmbientSky, Linear(rs.ambientSkyColor) * ai);
                Uniform3(*p, Uniform::AmbientEquator, Linear(rs.ambientEquatorColor) * ai);
                Uniform3(*p, Uniform::AmbientGround, Linear(rs.ambientGroundColor) * ai);
                Uniform4(*p, Uniform::ShadowParams,
                         Vector4(sun ? sun->ShadowStrength() : 0, shadowTexel, sun ? sun->ShadowBias() : 0,
                                 !receive ? 0.0f : softShadows ? 2.0f : 1.0f));
                UniformM(*p, Uniform::LightViewProj, v.lightViewProj);
                UniformI(*p, Uniform::ShadowMap, 1);
            }
        }
        const BlendFactor src = m.SourceBlend(), dst = m.DestinationBlend();
        const bool blend = !(src == BlendFactor::One && dst == BlendFactor::Zero);
        const int blendKey = blend ? 1 + static_cast<int>(src) * 16 + static_cast<int>(dst) : 0;
        if (blendKey != blendState) {
            GlBlend(blend, GlFactor(src), GlFactor(dst));
            blendState = blendKey;
        }
        const int write = m.ZWrite() ? 1 : 0;
        if (write != depthWrite) {
            gl::DepthMask(write ? GL_TRUE : GL_FALSE);
            depthWrite = write;
        }
        // Meshes cull their back faces, transparent ones too, unless the material asks for both
        // sides; sprites, lines and particles are flat and face either way.
        const int cull = kind == ShaderKind::Sprite || kind == ShaderKind::Line || kind == ShaderKind::Particle ||
                                 (m.HasProperty(Material::ID_CULL) && m.GetInt(Material::ID_CULL) == 0)
                             ? 0
                             : 1;
        if (cull != cullState) {
            if (cull)
                gl::Enable(GL_CULL_FACE);
            else
                gl::Disable(GL_CULL_FACE);
            cullState = cull;
        }
        Uniform4(*p, Uniform::Color, LinearA(m.GetColor()));
        Uniform4(*p, Uniform::MainTexST, ST(m));
        Uniform1(*p, Uniform::Cutoff, cutoff);
        Uniform1(*p, Uniform::Premultiply, src == BlendFactor::One && dst == BlendFactor::OneMinusSrcAlpha ? 1.0f : 0.0f);
        if (!textureKnown || tex != boundTexture) {
            if (!tex || !tex->Bind()) white->Bind();
            boundTexture = tex;
            textureKnown = true;
        }
        if (kind == ShaderKind::Lit) {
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
            // The terrain surface's layer colours ("_LayerColor0..3").
            if (const int layers = p->uniforms[static_cast<int>(Uniform::LayerColors)]; layers >= 0) {
                static const int IDS[4] = {Shader::PropertyToID("_LayerColor0"), Shader::PropertyToID("_LayerColor1"),
                                           Shader::PropertyToID("_LayerColor2"), Shader::PropertyToID("_LayerColor3")};
                Vector3 colours[4];
                for (int l = 0; l < 4; ++l) colours[l] = m.HasProperty(IDS[l]) ? Linear(m.GetColor(IDS[l])) : Vector3(1);
                gl::Uniform3fv(layers, 4, glm::value_ptr(colours[0]));
            }
        }
        if (skinned) {
            int loc = p->uniforms[static_cast<int>(Uniform::Bones)];
            if (loc >= 0)
                gl::UniformMatrix4fv(loc, std::min(bt.item->boneCount, 64), GL_FALSE, glm::value_ptr(bt.item->bones[0]));
        }
        DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
    }
    gl::DepthMask(GL_TRUE);
}

void RenderSystem::Gpu::DrawSky(const RenderSettings& rs, const CameraView& v) {
    if (!v.skyProgram || v.skyUnder) return;
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_STENCIL_TEST);
    GlBlend(false);
    if (v.skyCopy && v.skyCache && v.skyCache->rendered) {
        gl::UseProgram(v.skyCopy->id);
        gl::ActiveTexture(GL_TEXTURE0);
        gl::BindTexture(GL_TEXTURE_2D, v.skyCache->tex);
        UniformI(*v.skyCopy, Uniform::MainTex, 0);
        const int origin = v.skyCopy->uniforms[static_cast<int>(Uniform::ViewportOrigin)];
        if (origin >= 0) gl::Uniform2f(origin, static_cast<float>(v.x), static_cast<float>(v.y));
    } else {
        UseSkyProgram(rs, v);
    }
    gl::BindVertexArray(emptyVao);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    ++stats->drawCalls;
    gl::DepthMask(GL_TRUE);
}

// Outlines: the outlined silhouettes marked in the stencil, then the widened hulls drawn
// around them.
void RenderSystem::Gpu::DrawOutlines(const CameraView& v) {
    if (v.outlineEnd <= v.outlineBegin) return;
    const ShaderProgram* mp = mask->Program(0);
    const ShaderProgram* op = outline->Program(0);
    if (!mp || !op) return;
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
    UniformM(*mp, Uniform::ViewProj, v.viewProj);
    for (size_t b = v.outlineBegin; b < v.outlineEnd; ++b) {
        const Batch& bt = batches[b];
        DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
    }
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::Enable(GL_DEPTH_TEST);
    gl::StencilFunc(GL_NOTEQUAL, 1, 0xff);
    gl::StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    GlBlend(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl::UseProgram(op->id);
    UniformM(*op, Uniform::ViewProj, v.viewProj);
    const int vloc = op->uniforms[static_cast<int>(Uniform::Viewport)];
    if (vloc >= 0) gl::Uniform2f(vloc, static_cast<float>(v.width), static_cast<float>(v.height));
    for (size_t b = v.outlineBegin; b < v.outlineEnd; ++b) {
        const Batch& bt = batches[b];
        Uniform1(*op, Uniform::OutlineWidth, bt.width);
        DrawMesh(*bt.mesh, bt.subMesh, bt.firstInstance, bt.count);
    }
    gl::Disable(GL_STENCIL_TEST);
    gl::DepthMask(GL_TRUE);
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
    _stats.overlayDrawCalls += batch.DrawCalls();
    gl::Disable(GL_SCISSOR_TEST);
    gl::Disable(GL_STENCIL_TEST);
    GlBlend(false);
}

void OverlayBatch::Begin(int width, int height) {
    _width = width;
    _height = height;
    _drawCalls = 0;
    // The old pointer is forgotten between frames, so the batch does not compare against or bind a
    // texture that may be gone.
    _texture = nullptr;
    _clip.reset();
    _stencil = OverlayStencil::Off;
    _blend = OverlayBlend::Alpha;
    _colorWrites = true;
    // The capacity stays with the batch, and Flush clears the lists without freeing them, so later
    // frames seldom allocate.
    _vertices.reserve(4096);
    _indices.reserve(6144);
}

void OverlayBatch::SetClipRect(std::optional<Rect> clip) {
    if (clip == _clip) return;
    // Queued shapes are drawn with the state held at the time of the flush, so they must go out
    // before the state changes. The other setters and Use follow the same rule.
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
    // A clear is limited by the scissor and the stencil mask, so both are opened first; the next
    // Flush sets its own scissor again.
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
    // Consecutive shapes with one texture gather in a single draw; alternating between two
    // textures costs a draw for each change.
    if (texture != _texture) {
        Flush();
        _texture = texture;
    }
}

void OverlayBatch::DrawQuad(Texture* texture, const Vector2& min, const Vector2& max, const Color& color,
                            const Vector4& uv) {
    const Vector2 corners[4] = {{min.x, min.y}, {min.x, max.y}, {max.x, max.y}, {max.x, min.y}};
    // The uv rectangle holds the minimum in x and y and the maximum in z and w; the corners pair
    // with the positions above, starting at the bottom left.
    const Vector2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
    DrawQuad(texture, corners, uvs, color);
}

void OverlayBatch::DrawQuad(Texture* texture, const Vector2 corners[4], const Vector2 uvs[4], const Color& color) {
    Use(texture);
    // Taken after Use, which may flush and empty the list; an earlier value would point past the
    // new vertices.
    const uint32_t base = static_cast<uint32_t>(_vertices.size());
    const Color32 c = Color32::From(color);
    for (int i = 0; i < 4; ++i) _vertices.push_back(OverlayVertex{corners[i], uvs[i], c});
    // Two triangles share the diagonal from corner 0 to corner 2.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) _indices.push_back(base + i);
}

void OverlayBatch::DrawTriangles(Texture* texture, const OverlayVertex* vertices, size_t vertexCount,
                                 const uint32_t* indices, size_t indexCount) {
    Use(texture);
    const uint32_t base = static_cast<uint32_t>(_vertices.size());
    _vertices.insert(_vertices.end(), vertices, vertices + vertexCount);
    // Takes whole triples only: with 7 indices the loop runs for 0 and 3 and leaves the last index
    // out.
    for (size_t i = 0; i + 2 < indexCount + 0 && i < indexCount; i += 3) {
        // A triangle naming a vertex outside the given array is dropped whole, since with the base
        // added it would reach into other shapes' vertices.
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount) continue;
        // The caller's indices count from its own first vertex: with 8 vertices already queued,
        // index 2 becomes 10.
        _indices.push_back(base + indices[i]);
        _indices.push_back(base + indices[i + 1]);
        _indices.push_back(base + indices[i + 2]);
    }
}

void OverlayBatch::Flush() {
    if (_indices.empty()) {
        // Vertices without triangles draw nothing, and keeping them would let the list grow.
        _vertices.clear();
        return;
    }
    // Without a context the queued shapes are discarded, so the drawers can run as usual.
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
            // Rounds outwards so that partly covered pixels stay in: x 10.4 with width 5.2 ends at
            // 15.6 and gives pixels 10 to 16, a width of 6.
            int w = static_cast<int>(std::ceil(_clip->x + _clip->width)) - x;
            int h = static_cast<int>(std::ceil(_clip->y + _clip->height)) - y;
            // A clip rectangle with negative size becomes an empty one, since GL rejects negative
            // sizes.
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
                // Testing must not change the stencil, so that several shapes can be tested
                // against one mask.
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
        // Maps 0 to width and 0 to height onto the screen with y upwards, so vertices can be given
        // in pixels.
        UniformM(*p, Uniform::ViewProj,
                 glm::ortho(0.0f, static_cast<float>(_width), 0.0f, static_cast<float>(_height), -1.0f, 1.0f));
        Uniform1(*p, Uniform::Premultiply, _blend == OverlayBlend::Premultiplied ? 1.0f : 0.0f);
        gl::ActiveTexture(GL_TEXTURE0);
        Texture* tex = _texture;
        if (!tex || !tex->Bind()) {
            // The variable follows the fallback, so the sRGB flag below describes the texture
            // really bound.
            tex = g.white.get();
            g.white->Bind();
        }
        Uniform1(*p, Uniform::TexSrgb, tex->IsSrgb() ? 1.0f : 0.0f);
        UniformI(*p, Uniform::MainTex, 0);
        gl::BindVertexArray(g.overlayVao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.overlayVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(OverlayVertex)), _vertices.data(),
                       GL_STREAM_DRAW);
        // Goes into overlayIbo, which came with the vertex array bound above.
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(_indices.size() * sizeof(uint32_t)),
                       _indices.data(), GL_STREAM_DRAW);
        gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(_indices.size()), GL_UNSIGNED_INT, nullptr);
        gl::BindVertexArray(0);
        // The masks are opened again because later clears and draws would be limited by them.
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl::StencilMask(0xff);
        ++_drawCalls;
    }
    // Emptied even when the shader is missing, so undrawn shapes do not pile up.
    _vertices.clear();
    _indices.clear();
}

// ---------------------------------------------------------------------------------------------
// Read-back, blits, captures

bool RenderSystem::ReadTargetPixels(RenderTexture* target, Texture2D& into, int x, int y, int width, int height,
                                    int destX, int destY) {
    // Copies a rectangle of the screen or a render texture into part of a texture, cut to what the
    // source has. False means nothing was copied.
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
    // The part cut off at the left or bottom moves the destination by as much: x = -5 with width
    // 20 reads 15 columns from 0 and puts them 5 further right.
    destX += x0 - x;
    destY += y0 - y;
    // The texture grows when the copied part would not fit, and does not shrink.
    if (into.Width() < destX + w || into.Height() < destY + h)
        into.Reinitialize(std::max(into.Width(), destX + w), std::max(into.Height(), destY + h));
    auto& buf = _gpu->readScratch;
    buf.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    gl::BindFramebuffer(GL_FRAMEBUFFER, target ? target->Framebuffer() : 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, buf.data());
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    // Starts from the texture's present pixels, so those outside the copied rectangle go back
    // unchanged.
    std::vector<Color32> pixels = into.GetPixels32();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // Both sides count rows from the bottom, as GL does, so no flipping is needed.
            const uint8_t* s = &buf[(static_cast<size_t>(row) * static_cast<size_t>(w) + static_cast<size_t>(col)) * 4];
            pixels[static_cast<size_t>(destY + row) * static_cast<size_t>(into.Width()) + static_cast<size_t>(destX + col)] =
                Color32(s[0], s[1], s[2], s[3]);
        }
    into.SetPixels32(std::move(pixels));
    return true;
}

bool RenderSystem::ReadScreen(Texture2D& into) {
    if (!_gpu->Ensure()) return false;
    // Sets the texture to exactly the screen size, whereas ReadTargetPixels by itself would only
    // enlarge it.
    into.Reinitialize(Screen::Width(), Screen::Height());
    return ReadTargetPixels(nullptr, into, 0, 0, Screen::Width(), Screen::Height(), 0, 0);
}

// Copies a texture over the whole target, or over the screen when the target is null, stretching
// it to fit. It resets the GL state it needs, so it can run between other drawing, and it ends
// with the default framebuffer bound.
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
    // The same bufferless triangle as for the sky covers the whole viewport.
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
        const std::string what = c.path.empty() ? std::string("pixels") : c.path;
        bool ok = false;
        std::vector<Color32> px;
        int width = 0, height = 0;
        if (gl::Generation() == 0) {
            Log::Error("Screen capture failed: nothing is drawn without an OpenGL context (" + what + ")");
        } else {
            Texture2D shot(Screen::Width(), Screen::Height(), false);
            ok = ReadScreen(shot);
            if (ok) {
                // The screen has no transparency.
                px = shot.GetPixels32();
                for (Color32& p : px) p.a = 255;
                width = shot.Width();
                height = shot.Height();
                if (!c.path.empty()) {
                    shot.SetPixels32(std::move(px));
                    px.clear();
                    ok = shot.WritePNG(c.path);
                    if (ok) Log::Info("Screen captured to " + c.path);
                }
            }
        }
        if (c.done) c.done(ok);
        if (c.pixels) c.pixels(ok, ok ? width : 0, ok ? height : 0, ok ? std::move(px) : std::vector<Color32>{});
    }
}

}  // namespace hearth
