#include "toolbox/helpers/HelperMaterial.h"

#include <string>

namespace chimney {

void Helper::ChangeStandardShaderMode(hearth::Material& material, int blendMode) {
    struct Mode {
        const char* renderType;
        int src, dst, zWrite;
        const char* keyword;
        int queue;
    };
    // Blend factors: 0 zero, 1 one, 5 source alpha, 10 one minus source alpha.
    static constexpr Mode MODES[] = {
        {"Opaque", 1, 0, 1, nullptr, -1},
        {"Cutout", 1, 0, 1, "_ALPHATEST_ON", 2450},
        {"Fade", 5, 10, 0, "_ALPHABLEND_ON", 3000},
        {"Transparent", 1, 10, 0, "_ALPHAPREMULTIPLY_ON", 3000},
    };
    if (blendMode < 0 || blendMode > 3) return;
    const Mode& m = MODES[blendMode];
    material.SetOverrideTag("RenderType", m.renderType);
    material.SetFloat("_Mode", static_cast<float>(blendMode));
    material.SetInt("_SrcBlend", m.src);
    material.SetInt("_DstBlend", m.dst);
    material.SetInt("_ZWrite", m.zWrite);
    for (const char* keyword : {"_ALPHATEST_ON", "_ALPHABLEND_ON", "_ALPHAPREMULTIPLY_ON"}) {
        if (m.keyword && std::string(keyword) == m.keyword) material.EnableKeyword(keyword);
        else material.DisableKeyword(keyword);
    }
    material.SetRenderQueue(m.queue);
}

}  // namespace chimney
