#pragma once
// Renderer settings: the standard lit shader's four rendering modes, and the ids of the lit
// shader's material properties (looked up once).
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace chimney {

namespace Helper {
// 0 opaque, 1 cutout, 2 fade, 3 transparent: the "RenderType" tag, "_Mode", the blend
// factors, depth writes, the alpha keyword and the render queue of each; any other value
// changes nothing.
void ChangeStandardShaderMode(hearth::Material& material, int blendMode);
}  // namespace Helper

struct ShaderPropertyURP {
    static constexpr int BASE_MAP_ID = hearth::Shader::PropertyToID("_BaseMap");
    static constexpr int BASE_COLOR_ID = hearth::Shader::PropertyToID("_BaseColor");
    static constexpr int SPECULAR_MAP_ID = hearth::Shader::PropertyToID("_SpecGlossMap");
    static constexpr int SPECULAR_COLOR_ID = hearth::Shader::PropertyToID("_SpecColor");
    static constexpr int NORMAL_MAP_ID = hearth::Shader::PropertyToID("_BumpMap");
    static constexpr int EMISSION_MAP_ID = hearth::Shader::PropertyToID("_EmissionMap");
    static constexpr int EMISSION_COLOR_ID = hearth::Shader::PropertyToID("_EmissionColor");
};

}  // namespace chimney
