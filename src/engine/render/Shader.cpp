#include "engine/render/Shader.h"

#include <memory>

#include "engine/Log.h"
#include "engine/Gl.h"

namespace hearth {

namespace glsl {
extern const char* COLOUR_PRELUDE;
extern const char* FRAGMENT_PRELUDE;
extern const char* MESH_VS;
extern const char* LIT_FS;
extern const char* UNLIT_FS;
extern const char* SPRITE_VS;
extern const char* SPRITE_FS;
extern const char* SKY_VS;
extern const char* SKY_FS;
extern const char* SKY_COPY_VS;
extern const char* SKY_COPY_FS;
extern const char* SHADOW_VS;
extern const char* SHADOW_FS;
extern const char* OUTLINE_VS;
extern const char* OUTLINE_FS;
extern const char* BLIT_VS;
extern const char* BLIT_FS;
extern const char* ANTIALIAS_FS;
extern const char* INTERFACE_VS;
extern const char* INTERFACE_FS;
}  // namespace glsl

namespace {

const char* UNIFORM_NAMES[] = {
    "uViewProj", "uCameraPos", "uColor", "uMainTex", "uMainTexST", "uLightDir", "uLightColor", "uAmbientSky",
    "uAmbientEquator", "uAmbientGround", "uFogColor", "uFogParams", "uShadowMap", "uLightViewProj", "uShadowParams",
    "uEmission", "uSpecular", "uCutoff", "uBones", "uTime", "uViewport", "uOutlineWidth", "uInvViewProj",
    "uSkyTop", "uSkyHorizon", "uSkyParams", "uMoonDir", "uPremultiply", "uTexSrgb", "uViewportOrigin", "uLayerColors"};
static_assert(sizeof(UNIFORM_NAMES) / sizeof(UNIFORM_NAMES[0]) == static_cast<size_t>(Uniform::Count));

struct Library {
    std::vector<std::unique_ptr<Shader>> shaders;
    Library() {
        using K = ShaderKind;
        namespace g = glsl;
        auto add = [this](const char* name, K kind, int queue, std::map<std::string, std::string> tags, const char* vs,
                          const char* fs) { shaders.push_back(std::make_unique<Shader>(name, kind, queue, std::move(tags), vs, fs)); };
        const std::map<std::string, std::string> opaque{{"RenderType", "Opaque"}};
        const std::map<std::string, std::string> transparent{{"RenderType", "Transparent"}, {"Queue", "Transparent"}};
        add("Standard", K::Lit, RenderQueue::Geometry, opaque, g::MESH_VS, g::LIT_FS);
        add("Standard (Specular setup)", K::Lit, RenderQueue::Geometry, opaque, g::MESH_VS, g::LIT_FS);
        add("Universal Render Pipeline/Lit", K::Lit, RenderQueue::Geometry, opaque, g::MESH_VS, g::LIT_FS);
        add("Legacy Shaders/Diffuse", K::Lit, RenderQueue::Geometry, opaque, g::MESH_VS, g::LIT_FS);
        // The terrain's surface: the lit shader with its albedo blended from four layer colours
        // by the weight texture (the main texture, linear RGBA: one layer per channel).
        add("Nature/Terrain", K::Lit, RenderQueue::Geometry, {{"RenderType", "Opaque"}, {"Defines", "TERRAIN"}}, g::MESH_VS,
            g::LIT_FS);
        add("Transparent/Diffuse", K::Lit, RenderQueue::Transparent, transparent, g::MESH_VS, g::LIT_FS);
        add("Unlit/Color", K::Unlit, RenderQueue::Geometry, opaque, g::MESH_VS, g::UNLIT_FS);
        add("Unlit/Texture", K::Unlit, RenderQueue::Geometry, opaque, g::MESH_VS, g::UNLIT_FS);
        add("Unlit/Transparent", K::Unlit, RenderQueue::Transparent, transparent, g::MESH_VS, g::UNLIT_FS);
        add("Sprites/Default", K::Sprite, RenderQueue::Transparent, transparent, g::SPRITE_VS, g::SPRITE_FS);
        add("Lines/Default", K::Line, RenderQueue::Transparent, transparent, g::SPRITE_VS, g::SPRITE_FS);
        add("Particles/Standard Unlit", K::Particle, RenderQueue::Transparent, transparent, g::SPRITE_VS, g::SPRITE_FS);
        add("Particles/Alpha Blended", K::Particle, RenderQueue::Transparent, transparent, g::SPRITE_VS, g::SPRITE_FS);
        add("Particles/Additive", K::Particle, RenderQueue::Transparent, transparent, g::SPRITE_VS, g::SPRITE_FS);
        add("UI/Default", K::Interface, RenderQueue::Overlay, transparent, g::INTERFACE_VS, g::INTERFACE_FS);
        add("Hidden/Sky", K::Sky, RenderQueue::Background, {}, g::SKY_VS, g::SKY_FS);
        add("Hidden/SkyCopy", K::Sky, RenderQueue::Background, {}, g::SKY_COPY_VS, g::SKY_COPY_FS);
        add("Hidden/ShadowCaster", K::ShadowCaster, RenderQueue::Geometry, {}, g::SHADOW_VS, g::SHADOW_FS);
        add("Hidden/Outline", K::Outline, RenderQueue::Transparent, {}, g::OUTLINE_VS, g::OUTLINE_FS);
        add("Hidden/Mask", K::Mask, RenderQueue::Geometry, {}, g::SHADOW_VS, g::SHADOW_FS);
        add("Hidden/Blit", K::Blit, RenderQueue::Overlay, {}, g::BLIT_VS, g::BLIT_FS);
        add("Hidden/AntiAlias", K::Blit, RenderQueue::Overlay, {}, g::SKY_COPY_VS, g::ANTIALIAS_FS);
    }
};

// Immutable built-in definitions (the GL programs inside belong to the current context and
// are remade in a new one).
Library& Shaders() {
    // Built on the first call, so no other static object can see the table before it is filled.
    static Library library;
    return library;
}

// Returns a shader object the caller must delete, or 0 with the stage and the driver's log in
// error. The failed object is already deleted by then.
unsigned CompileStage(GLenum stage, const std::string& source, const std::string& name, std::string& error) {
    unsigned s = gl::CreateShader(stage);
    const char* src = source.c_str();
    gl::ShaderSource(s, 1, &src, nullptr);
    gl::CompileShader(s);
    GLint ok = 0;
    gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
        error = name + (stage == GL_VERTEX_SHADER ? " (vertex): " : " (fragment): ") + log;
        gl::DeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

Shader::Shader(std::string name, ShaderKind kind, int queue, std::map<std::string, std::string> tags, const char* vertex,
               const char* fragment)
    : _name(std::move(name)), _kind(kind), _queue(queue), _tags(std::move(tags)), _vertex(vertex), _fragment(fragment) {}

// Exact, case-sensitive match by linear search. Each miss logs again, so callers should keep the
// result.
Shader* Shader::Find(std::string_view name) {
    for (auto& s : Shaders().shaders)
        if (s->GetName() == name) return s.get();
    Log::Warning("Shader not found: " + std::string(name));
    return nullptr;
}

std::vector<std::string> Shader::Names() {
    std::vector<std::string> out;
    for (auto& s : Shaders().shaders) out.push_back(s->GetName());
    return out;
}

const std::string& Shader::GetTag(const std::string& name) const {
    // Static, because a reference to it is returned and must outlive the call.
    static const std::string empty;
    auto it = _tags.find(name);
    return it == _tags.end() ? empty : it->second;
}

const ShaderProgram* Shader::Program(uint32_t variant) {
    const uint64_t generation = gl::Generation();
    if (generation == 0) return nullptr;
    std::unique_ptr<Compiled>& slot = _variants[variant % VARIANT_COUNT];
    if (!slot) slot = std::make_unique<Compiled>();
    Compiled& c = *slot;
    if (c.generation == generation) return c.failed ? nullptr : &c.program;
    c = Compiled{};
    c.generation = generation;
    std::string header;
    if (variant & VARIANT_SKINNED) header += "#define SKINNED 1\n";
    if (variant & VARIANT_ALPHATEST) header += "#define ALPHATEST 1\n";
    if (variant & VARIANT_TEXTURED) header += "#define TEXTURED 1\n";
    if (variant & VARIANT_SHADOWS_SOFT) header += "#define SHADOWS_SOFT 1\n";
    else if (variant & VARIANT_SHADOWS_HARD) header += "#define SHADOWS_HARD 1\n";
    switch ((variant & VARIANT_FOG_MASK) >> VARIANT_FOG_SHIFT) {
        case 1: header += "#define FOG_LINEAR 1\n"; break;
        case 2: header += "#define FOG_EXP 1\n"; break;
        case 3: header += "#define FOG_EXP2 1\n"; break;
        default: break;
    }
    if (_kind == ShaderKind::Lit) header += "#define LIT 1\n";
    if (const std::string& defines = GetTag("Defines"); !defines.empty()) header += "#define " + defines + " 1\n";
    std::string error;
    header += glsl::COLOUR_PRELUDE;
    const bool es = gl::IsEs();
    unsigned vs = CompileStage(GL_VERTEX_SHADER, std::string(StageHeader(ShaderStage::Vertex, es)) + header + _vertex, _name,
                               error);
    unsigned fs = vs ? CompileStage(GL_FRAGMENT_SHADER,
                                    std::string(StageHeader(ShaderStage::Fragment, es)) + header + glsl::FRAGMENT_PRELUDE +
                                        _fragment,
                                    _name, error)
                     : 0;
    if (!vs || !fs) {
        if (vs) gl::DeleteShader(vs);
        Log::Error("Shader '" + _name + "' does not compile: " + error);
        c.failed = true;
        return nullptr;
    }
    unsigned p = gl::CreateProgram();
    gl::AttachShader(p, vs);
    gl::AttachShader(p, fs);
    gl::LinkProgram(p);
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    GLint ok = 0;
    gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gl::GetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::Error("Shader '" + _name + "' does not link: " + log);
        gl::DeleteProgram(p);
        c.failed = true;
        return nullptr;
    }
    c.program.id = p;
    for (int i = 0; i < static_cast<int>(Uniform::Count); ++i) c.program.uniforms[i] = gl::GetUniformLocation(p, UNIFORM_NAMES[i]);
    return &c.program;
}

}  // namespace hearth
