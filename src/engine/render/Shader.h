#pragma once
// Shaders, found by name. Each built-in shader is a GLSL program written once for desktop
// OpenGL 3.3 and OpenGL ES 3.0 (StageHeader() gives it the context's first lines) with a
// default render queue, tags and a set of variants; the GL programs are compiled on first use
// in each context.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hearth {

enum class ShaderStage : uint8_t { Vertex, Fragment };

// The lines every GLSL stage begins with: "#version 330 core" for desktop OpenGL, "#version
// 300 es" and the default precisions for OpenGL ES. Shader texts carry no #version of their
// own; whatever compiles one puts this first.
std::string_view StageHeader(ShaderStage stage, bool es);

// What a shader draws; the renderer sets its uniforms by kind.
enum class ShaderKind : uint8_t { Lit, Unlit, Sprite, Line, Particle, Interface, Sky, ShadowCaster, Outline, Blit, Mask };

// The uniforms the renderer knows; a program looks each up once.
enum class Uniform : uint8_t {
    ViewProj, CameraPos, Color, MainTex, MainTexST, LightDir, LightColor, AmbientSky, AmbientEquator,
    AmbientGround, FogColor, FogParams, ShadowMap, LightViewProj, ShadowParams, Emission, Specular, Cutoff,
    Bones, Time, Viewport, OutlineWidth, InvViewProj, SkyTop, SkyHorizon, SkyParams, MoonDir, Premultiply,
    TexSrgb, ViewportOrigin, LayerColors, Count
};

// Variants are compiled apart so that a fragment shader holds only the work its draw needs:
// the software rasterizer runs both sides of every branch, so a switch on a uniform would cost
// every pixel all of its cases.
enum ShaderVariant : uint32_t {
    VARIANT_SKINNED = 1u << 0,       // bone matrices move the vertices
    VARIANT_ALPHATEST = 1u << 1,     // fragments under the cut-off are discarded
    VARIANT_TEXTURED = 1u << 2,      // the main texture is sampled
    VARIANT_SHADOWS_HARD = 1u << 3,  // lit: the shadow map, one filtered tap
    VARIANT_SHADOWS_SOFT = 1u << 4,  // lit: the shadow map, two filtered taps half a texel apart
    VARIANT_FOG_SHIFT = 5,           // two bits: 0 no fog, else the FogMode
    VARIANT_FOG_MASK = 3u << VARIANT_FOG_SHIFT,
    VARIANT_COUNT = 1u << 7
};

struct ShaderProgram {
    unsigned id = 0;
    int uniforms[static_cast<int>(Uniform::Count)];
    // The camera view its view-wide uniforms were last set for (the renderer's count).
    mutable uint64_t viewSerial = 0;
};

class Shader {
public:
    // A built-in shader by name; nullptr (with a warning) for an unknown name.
    static Shader* Find(std::string_view name);
    // Every shader name known.
    static std::vector<std::string> Names();
    // A property's numeric identifier, hashed once from its name. "_BaseColor" and "_Color",
    // "_BaseMap" and "_MainTex" name the same property.
    static constexpr int PropertyToID(std::string_view name) {
        if (name == "_BaseColor") name = "_Color";
        else if (name == "_BaseMap") name = "_MainTex";
        // FNV-1a, folded to a non-negative int.
        uint32_t h = 2166136261u;
        for (char c : name) {
            h ^= static_cast<uint8_t>(c);
            h *= 16777619u;
        }
        return static_cast<int>(h & 0x7fffffffu);
    }

    const std::string& GetName() const { return _name; }
    ShaderKind Kind() const { return _kind; }
    int RenderQueue() const { return _queue; }
    // "RenderType" and the like; empty when absent.
    const std::string& GetTag(const std::string& name) const;
    bool IsSupported() const { return true; }

    // The program of a variant for the current context; nullptr when it does not compile (the
    // error is logged once).
    const ShaderProgram* Program(uint32_t variant);

    Shader(std::string name, ShaderKind kind, int queue, std::map<std::string, std::string> tags, const char* vertex,
           const char* fragment);

private:
    std::string _name;
    ShaderKind _kind;
    int _queue;
    std::map<std::string, std::string> _tags;
    const char* _vertex;
    const char* _fragment;
    struct Compiled {
        uint64_t generation = 0;
        ShaderProgram program;
        bool failed = false;
    };
    // Made on first use: a shader uses a few of its variants.
    std::unique_ptr<Compiled> _variants[VARIANT_COUNT];
};

namespace RenderQueue {
inline constexpr int Background = 1000;
inline constexpr int Geometry = 2000;
inline constexpr int AlphaTest = 2450;
inline constexpr int GeometryLast = 2500;  // queues above draw as transparent, back to front
inline constexpr int Transparent = 3000;
inline constexpr int Overlay = 4000;
}  // namespace RenderQueue

}  // namespace hearth
