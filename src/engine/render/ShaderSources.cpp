// GLSL of the built-in shaders. Colours are shaded in linear light and written sRGB-encoded.
//
// Each text is written once, in the language GLSL 3.30 core and GLSL ES 3.00 share, without a
// #version line: StageHeader() below writes that line (and ES's precisions) for the context
// at hand, and every stage compiled goes through it. Within the shared language: explicit
// float literals (no int-to-float conversion), no double precision, no geometry stages, and
// the varyings and uniforms a vertex and a fragment stage both declare have the same types.
#include <string_view>

#include "engine/render/Shader.h"

namespace hearth {

std::string_view StageHeader(ShaderStage stage, bool es) {
    if (!es) return "#version 330 core\n";
    // ES fragment stages have no default float precision and none for shadow samplers; high
    // precision everywhere (ES 3.0 requires it in fragment stages) keeps world positions, fog
    // distances and the sky's hashes as exact as on the desktop.
    if (stage == ShaderStage::Vertex) return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    return "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision mediump sampler2D;\n"
           "precision mediump sampler2DShadow;\n";
}

}  // namespace hearth

namespace hearth::glsl {

// Put before every shader: the sRGB transfer curves as polynomials (pow costs the software
// rasterizer several times more). Both stay within a twentieth of an 8-bit step of the exact
// curves, so 8-bit colours and textures round-trip unchanged.
const char* COLOUR_PRELUDE = R"(
vec3 ToLinear(vec3 c) {
    c = max(c, vec3(0.0));  // above 1 (bright tints) the fit stays within 1% up to 1.5
    vec3 curve = ((((0.0597870665 * c - 0.241191012) * c + 0.611408433) * c + 0.538850271) * c + 0.0301557621) * c +
                 0.001010461;
    return mix(c / 12.92, curve, step(vec3(0.04045), c));
}
vec3 ToSrgb(vec3 c) {
    c = clamp(c, vec3(0.0), vec3(1.0));
    vec3 t = sqrt(c);
    vec3 curve = ((((0.517278643 * t - 1.62360053) * t + 2.03152573) * t - 1.40271941) * t + 1.51794872) * t -
                 0.0401095637;
    return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}
)";

// Put before every fragment shader: fog.
const char* FRAGMENT_PRELUDE = R"(
uniform vec3 uFogColor;
uniform vec4 uFogParams;  // start, end, density, mode (0 off, 1 linear, 2 exponential, 3 squared)
uniform vec3 uCameraPos;
// The fog mode is the variant's (FOG_LINEAR, FOG_EXP, FOG_EXP2; none: no fog).
vec3 ApplyFog(vec3 c, vec3 worldPos) {
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
    float d = length(worldPos - uCameraPos);
#if defined(FOG_LINEAR)
    float f = clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
#elif defined(FOG_EXP)
    float f = exp(-uFogParams.z * d);
#else
    float f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
#endif
    return mix(uFogColor, c, f);
#else
    return c;
#endif
}
)";

// Per-instance model matrix (locations 8..11) and tint (12); mesh streams 0..6.
const char* MESH_VS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 5) in vec4 aBoneIndex;
layout(location = 6) in vec4 aBoneWeight;
layout(location = 8) in mat4 iModel;
layout(location = 12) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec4 uMainTexST;
#ifdef SKINNED
uniform mat4 uBones[64];
#endif
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
void main() {
    vec4 local = vec4(aPosition, 1.0);
    vec3 n = aNormal;
#ifdef SKINNED
    mat4 skin = uBones[int(aBoneIndex.x)] * aBoneWeight.x + uBones[int(aBoneIndex.y)] * aBoneWeight.y +
                uBones[int(aBoneIndex.z)] * aBoneWeight.z + uBones[int(aBoneIndex.w)] * aBoneWeight.w;
    local = skin * local;
    n = mat3(skin) * n;
#endif
    vec4 world = iModel * local;
    mat3 m = mat3(iModel);
    // The inverse transpose up to a factor: the cofactor matrix (sign fixed for mirrors).
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float det = dot(m[0], cof[0]);
    vNormal = (det < 0.0 ? -1.0 : 1.0) * (cof * n);
    vWorldPos = world.xyz;
    vUV = aUV * uMainTexST.xy + uMainTexST.zw;
    vec4 c = aColor * iColor;
    vColor = vec4(ToLinear(c.rgb), c.a);
    gl_Position = uViewProj * world;
}
)";

const char* LIT_FS = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform vec3 uLightDir;     // the direction the light travels
uniform vec3 uLightColor;   // linear, times intensity
uniform vec3 uAmbientSky;
uniform vec3 uAmbientEquator;
uniform vec3 uAmbientGround;
uniform sampler2DShadow uShadowMap;
uniform mat4 uLightViewProj;
uniform vec4 uShadowParams;  // strength, texel size, bias, enabled
uniform vec3 uEmission;
uniform vec4 uSpecular;      // colour, exponent
uniform float uCutoff;
uniform float uPremultiply;
#ifdef TERRAIN
uniform vec3 uLayerColors[4];  // linear
#endif

#if defined(SHADOWS_HARD) || defined(SHADOWS_SOFT)
float Shadow(vec3 worldPos, vec3 n) {
    vec4 p = uLightViewProj * vec4(worldPos + n * uShadowParams.z * 4.0, 1.0);
    vec3 s = p.xyz / p.w * 0.5 + 0.5;
    if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
    float t = uShadowParams.y;
    float z = s.z - uShadowParams.z;
#ifdef SHADOWS_SOFT
    // Two filtered taps half a texel apart on the diagonal: each is the hardware's 2x2
    // comparison, together a 3x3 tent along the diagonal for half the lookups of a full one
    // (the lookups were most of what the ground cost).
    float lit = (texture(uShadowMap, vec3(s.xy + vec2(-0.5, -0.5) * t, z)) +
                texture(uShadowMap, vec3(s.xy + vec2(0.5, 0.5) * t, z))) * 0.5;
#else
    float lit = texture(uShadowMap, vec3(s.xy, z));
#endif
    return mix(1.0, lit, uShadowParams.x);
}
#endif

void main() {
#if defined(TERRAIN) && defined(TEXTURED)
    // Layer weights, one per channel, normalised so that partial sums still read as the layers.
    vec4 w = texture(uMainTex, vUV);
    vec3 layers = uLayerColors[0] * w.r + uLayerColors[1] * w.g + uLayerColors[2] * w.b + uLayerColors[3] * w.a;
    vec4 albedo = vec4(layers / max(w.r + w.g + w.b + w.a, 0.001), 1.0) * uColor * vColor;
#elif defined(TEXTURED)
    vec4 albedo = texture(uMainTex, vUV) * uColor * vColor;
#else
    vec4 albedo = uColor * vColor;
#endif
#ifdef ALPHATEST
    if (albedo.a < uCutoff) discard;
#endif
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDir;
    float ndl = max(dot(n, l), 0.0);
#if defined(SHADOWS_HARD) || defined(SHADOWS_SOFT)
    float shadow = ndl > 0.0 ? Shadow(vWorldPos, n) : 1.0;
#else
    float shadow = 1.0;
#endif
    // Three-colour ambient: sky above, equator at the sides, ground below.
    float up = n.y;
    vec3 ambient = up >= 0.0 ? mix(uAmbientEquator, uAmbientSky, up) : mix(uAmbientEquator, uAmbientGround, -up);
    vec3 v = normalize(uCameraPos - vWorldPos);
    vec3 h = normalize(l + v);
    float gloss = uSpecular.a;  // the Blinn-Phong exponent
    vec3 spec = uSpecular.rgb * (pow(max(dot(n, h), 0.0), gloss) * (gloss + 8.0) / 25.0 * ndl);
    vec3 c = albedo.rgb * (ambient + uLightColor * ndl * shadow) + spec * uLightColor * shadow + uEmission;
    c = ApplyFog(c, vWorldPos);
    float a = albedo.a;
    if (uPremultiply > 0.5) c *= a;
    fragColor = vec4(ToSrgb(c), a);
}
)";

const char* UNLIT_FS = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform float uCutoff;
void main() {
#ifdef TEXTURED
    vec4 c = texture(uMainTex, vUV) * uColor * vColor;
#else
    vec4 c = uColor * vColor;
#endif
#ifdef ALPHATEST
    if (c.a < uCutoff) discard;
#endif
    fragColor = vec4(ToSrgb(ApplyFog(c.rgb, vWorldPos)), c.a);
}
)";

// Sprites, lines and particles: vertices already in world space (or object space with the
// instance matrix), coloured per vertex, textured, unlit, fogged.
const char* SPRITE_VS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 8) in mat4 iModel;
layout(location = 12) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec4 uMainTexST;
out vec3 vWorldPos;
out vec2 vUV;
out vec4 vColor;
void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
    vWorldPos = world.xyz;
    vUV = aUV * uMainTexST.xy + uMainTexST.zw;
    vec4 c = aColor * iColor;
    vColor = vec4(ToLinear(c.rgb), c.a);
    gl_Position = uViewProj * world;
}
)";

const char* SPRITE_FS = R"(
in vec3 vWorldPos;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform float uCutoff;
uniform float uPremultiply;
void main() {
#ifdef TEXTURED
    vec4 c = texture(uMainTex, vUV) * uColor * vColor;
#else
    vec4 c = uColor * vColor;
#endif
#ifdef ALPHATEST
    if (c.a < uCutoff) discard;
#endif
    vec3 rgb = ApplyFog(c.rgb, vWorldPos);
    if (uPremultiply > 0.5) rgb *= c.a;
    fragColor = vec4(ToSrgb(rgb), c.a);
}
)";

// A full-screen triangle; the view ray from the inverse view-projection.
const char* SKY_VS = R"(
uniform mat4 uInvViewProj;
out vec4 vNear;
out vec4 vFar;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    // World points of the near and far planes, homogeneous: linear across the screen, so they
    // interpolate exactly and the view ray costs two divisions per pixel.
    vNear = uInvViewProj * vec4(p, -1.0, 1.0);
    vFar = uInvViewProj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: drawn only where nothing is
}
)";

// The view ray runs from the near to the far point, each divided by its own w. Above the horizon
// the gradient is the ray's height raised to uSkyParams.w; below, it reaches the fog colour at
// height -0.25. Stars come from cutting directions into cells 1/140 wide and hashing each: density
// 0.01 keeps about one cell in a hundred. The moon is drawn over them. m is the cosine of the
// angle to it, so the size is an angle in radians, and the 0.97 gate would clip a disc larger than
// about 0.245. The halo is about 0.000005 there, so its edge does not show.
const char* SKY_FS = R"(
in vec4 vNear;
in vec4 vFar;
out vec4 fragColor;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec4 uSkyParams;  // star density, moon size, moon glow, horizon softness
uniform vec3 uMoonDir;
float Hash(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
void main() {
    vec3 dir = normalize(vFar.xyz / vFar.w - vNear.xyz / vNear.w);
    float h = clamp(dir.y, -1.0, 1.0);
    float t = pow(clamp(h, 0.0, 1.0), uSkyParams.w);
    vec3 c = mix(uSkyHorizon, uSkyTop, t);
    if (h < 0.0) c = mix(uSkyHorizon, uFogColor, clamp(-h * 4.0, 0.0, 1.0));
    // Stars: a sparse grid of directions, fading towards the horizon.
    if (uSkyParams.x > 0.0 && h > 0.02) {
        vec3 cell = floor(dir * 140.0);
        float r = Hash(cell);
        if (r > 1.0 - uSkyParams.x) {
            vec3 centre = (cell + 0.5 + (vec3(Hash(cell + 7.0), Hash(cell + 13.0), Hash(cell + 29.0)) - 0.5) * 0.6) / 140.0;
            float d = length(dir - normalize(centre)) * 140.0;
            float star = smoothstep(0.35, 0.0, d) * (0.4 + 0.6 * fract(r * 91.0)) * smoothstep(0.02, 0.25, h);
            c += vec3(star) * vec3(0.9, 0.95, 1.0);
        }
    }
    // The moon: a disc with a soft halo.
    float m = dot(dir, normalize(uMoonDir));
    if (uSkyParams.y > 0.0 && m > 0.97) {
        float disc = smoothstep(cos(uSkyParams.y) - 0.00005, cos(uSkyParams.y) + 0.00005, m);
        float halo = pow(max(m, 0.0), 400.0) * uSkyParams.z;
        c = mix(c, vec3(1.0, 0.97, 0.88), disc) + vec3(0.55, 0.6, 0.8) * halo;
    }
    fragColor = vec4(ToSrgb(c), 1.0);
}
)";

// The cached sky copied where nothing is drawn: the same far-plane triangle, one texel per
// pixel.
const char* SKY_COPY_VS = R"(
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Reads one exact texel with no filtering, and copies it as it is because SKY_FS has already
// encoded its colour. Fragment coordinates lie at pixel centres and count from the target's
// corner, so the origin is taken off first: with the view starting at 100, pixel 100 has
// coordinate 100.5 and reads texel 0. The texture must be at least as large as the view, since
// fetching outside it gives undefined values.
const char* SKY_COPY_FS = R"(
out vec4 fragColor;
uniform sampler2D uMainTex;
uniform vec2 uViewportOrigin;  // the view's lower left corner in the target, pixels
void main() { fragColor = texelFetch(uMainTex, ivec2(gl_FragCoord.xy - uViewportOrigin), 0); }
)";

// Moves vertices with the same skinning and model steps as MESH_VS; change both together, or
// shadows and masks drift away from the visible mesh. Bone indices arrive as floats, are truncated
// to int and must stay below 64, the size of the array. Weights 0.75 and 0.25 blend three quarters
// of one matrix with a quarter of the other. A vertex whose weights are all zero collapses to the
// zero vector.
const char* SHADOW_VS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 5) in vec4 aBoneIndex;
layout(location = 6) in vec4 aBoneWeight;
layout(location = 8) in mat4 iModel;
uniform mat4 uViewProj;
#ifdef SKINNED
uniform mat4 uBones[64];
#endif
void main() {
    vec4 local = vec4(aPosition, 1.0);
#ifdef SKINNED
    mat4 skin = uBones[int(aBoneIndex.x)] * aBoneWeight.x + uBones[int(aBoneIndex.y)] * aBoneWeight.y +
                uBones[int(aBoneIndex.z)] * aBoneWeight.z + uBones[int(aBoneIndex.w)] * aBoneWeight.w;
    local = skin * local;
#endif
    gl_Position = uViewProj * (iModel * local);
}
)";

// Depth comes from the rasterized position, so the colour is a mere constant. Nothing is sampled
// or discarded, and whole triangles are therefore covered.
const char* SHADOW_FS = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// The outline hull: the mesh pushed out along its smoothed normals by a width in pixels,
// measured on the screen.
const char* OUTLINE_VS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 7) in vec3 aOutlineNormal;
layout(location = 8) in mat4 iModel;
layout(location = 12) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec2 uViewport;
uniform float uOutlineWidth;
out vec4 vColor;
void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
    mat3 m = mat3(iModel);
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vec3 n = cof * aOutlineNormal;
    vec4 clip = uViewProj * world;
    vec4 clipN = uViewProj * (world + vec4(normalize(n) * 0.01, 0.0));
    vec2 screenDir = (clipN.xy / clipN.w - clip.xy / clip.w) * uViewport;
    float len = length(screenDir);
    if (len > 1e-6) clip.xy += screenDir / len / uViewport * 2.0 * uOutlineWidth * clip.w;
    vColor = iColor;
    gl_Position = clip;
}
)";

// OUTLINE_VS passes the instance tint on without ToLinear, so it is still in its given encoding
// and is written unchanged: 0.5 in gives 0.5 out. Encoding it here alone would brighten it. No fog
// is applied either, so distant outlines keep their full colour.
const char* OUTLINE_FS = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Needs no vertex buffer: a draw of three vertices gives the corners (-1,-1), (3,-1) and (-1,3), a
// triangle that covers the whole screen without a diagonal seam. The uvs run from 0 to 2, and the
// part on screen is exactly 0 to 1. Clip depth 0 lies in the middle of the range, unlike the sky's
// far plane, so an enabled depth test could reject the copy.
const char* BLIT_VS = R"(
out vec2 vUV;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUV = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Keeps stored colours the same through the copy. A texture in an sRGB format holding 0.5 samples
// as about 0.21, and ToSrgb brings it back to 0.5; other textures pass straight through, as
// encoding them would brighten them. Alpha is never encoded.
const char* BLIT_FS = R"(
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uMainTex;
uniform float uTexSrgb;  // the texture decodes to linear on sampling: encode it back
void main() {
    vec4 c = texture(uMainTex, vUV);
    fragColor = uTexSrgb > 0.5 ? vec4(ToSrgb(c.rgb), c.a) : c;
}
)";

// Anti-aliasing of the drawn scene (fast approximate: the luma of the four diagonal
// neighbours gives the edge's direction, and the pixel is blended along it, at most 8 pixels
// each way; a blend that leaves the neighbourhood's luma range falls back to the short one).
const char* ANTIALIAS_FS = R"(
out vec4 fragColor;
uniform sampler2D uMainTex;
uniform vec2 uViewport;  // the texture's size in pixels
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 t = 1.0 / uViewport;
    vec2 uv = gl_FragCoord.xy * t;
    vec3 m = texture(uMainTex, uv).rgb;
    float lNW = Luma(texture(uMainTex, uv + vec2(-0.5, 0.5) * t).rgb);
    float lNE = Luma(texture(uMainTex, uv + vec2(0.5, 0.5) * t).rgb);
    float lSW = Luma(texture(uMainTex, uv + vec2(-0.5, -0.5) * t).rgb);
    float lSE = Luma(texture(uMainTex, uv + vec2(0.5, -0.5) * t).rgb);
    float lM = Luma(m);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * (0.25 / 8.0), 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * t;
    vec3 a = 0.5 * (texture(uMainTex, uv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uMainTex, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uMainTex, uv - dir * 0.5).rgb + texture(uMainTex, uv + dir * 0.5).rgb);
    float lB = Luma(b);
    fragColor = vec4(lB < lMin || lB > lMax ? a : b, 1.0);
}
)";

// Interface quads: pixel positions (bottom-left origin), uvs, colours; texture times colour.
const char* INTERFACE_VS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
void main() {
    vUV = aUV;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Unlike the scene shaders, this one multiplies encoded values: the texture is encoded back if
// sampling decoded it, and INTERFACE_VS leaves the vertex colour as given. A stored 0.5 under a
// 0.5 tint is thus written as 0.25. Premultiplying comes after the tint so that it uses the
// combined alpha. The texture is sampled whether or not TEXTURED is defined, so plain quads need
// one bound too.
const char* INTERFACE_FS = R"(
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uMainTex;
uniform float uPremultiply;
uniform float uTexSrgb;
void main() {
    vec4 t = texture(uMainTex, vUV);
    if (uTexSrgb > 0.5) t.rgb = ToSrgb(t.rgb);
    vec4 c = t * vColor;
    if (uPremultiply > 0.5) c.rgb *= c.a;
    fragColor = c;
}
)";

}  // namespace hearth::glsl
