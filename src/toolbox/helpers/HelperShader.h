#pragma once
// The shader variants that materials are drawn with, collected so that their programs can be
// compiled ahead of their first draw (a program compiles on first use: a stalled frame when an
// effect first shows).
//
// Hearth draws a material in two pass types: the forward pass, with the material's own shader,
// and the shadow-caster pass of the sun's shadow map, for opaque materials of mesh shaders (lit
// and unlit). A variant's keywords are its switches: the material's own keywords as they are,
// and the switches its draws turn on, by Hearth's names: "ALPHATEST" (a cut-off above 0, or the
// standard shader's "_ALPHATEST_ON"), "TEXTURED" (a main texture), "FOG_LINEAR", "FOG_EXP",
// "FOG_EXP2" (the scene's fog, for the shaders that take fog), "SHADOWS_HARD", "SHADOWS_SOFT"
// (the sun's shadows, for lit shaders) and "SKINNED" (a material that says so among its own
// keywords). Merged variants list what any of their materials may turn on.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace chimney {

enum class EPassType : uint8_t { Forward = 0, ShadowCaster = 1 };

struct ShaderVariant {
    hearth::Shader* shader = nullptr;
    EPassType passType = EPassType::Forward;
    std::vector<std::string> keywords;  // ascending, each once
    bool operator==(const ShaderVariant&) const = default;
};

namespace HelperShader {
// For each pass type, the variant of the material's shader with the material's keywords,
// leaving out the combinations Hearth never draws (a material without a shader; a shadow for a
// transparent material or a shader that is not a mesh shader); sorted by shader name.
std::vector<ShaderVariant> GetVariants(const hearth::Material& material);
// The same over a list (null entries skipped), merged with AddVariant.
std::vector<ShaderVariant> GetVariants(std::span<const hearth::Material* const> materials);
// Appends the variant, unless one of the same shader and pass type is listed: that one then
// takes the union of both keyword sets. The list stays sorted by shader name.
void AddVariant(std::vector<ShaderVariant>& variants, const ShaderVariant& variant);
// Compiles, for the current drawing context, the program of every combination of each
// variant's switches (each on or off, one fog mode and one shadow mode at a time); the number
// of programs ready. 0 without a drawing context.
int Prepare(std::span<const ShaderVariant> variants);
}  // namespace HelperShader

}  // namespace chimney
