#include "toolbox/helpers/HelperShader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/render/Light.h"
#include "engine/render/RenderSystem.h"

namespace chimney::HelperShader {
namespace {

using hearth::Shader;
using hearth::ShaderKind;

bool IsMeshShader(ShaderKind kind) { return kind == ShaderKind::Lit || kind == ShaderKind::Unlit; }

bool TakesFog(ShaderKind kind) {
    return kind == ShaderKind::Lit || kind == ShaderKind::Unlit || kind == ShaderKind::Sprite || kind == ShaderKind::Line ||
           kind == ShaderKind::Particle;
}

constexpr std::array<std::string_view, 3> FOG_KEYWORDS = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};

void Insert(std::vector<std::string>& keywords, std::string_view keyword) {
    auto at = std::lower_bound(keywords.begin(), keywords.end(), keyword);
    if (at == keywords.end() || *at != keyword) keywords.insert(at, std::string(keyword));
}

bool Has(const std::vector<std::string>& keywords, std::string_view keyword) {
    return std::binary_search(keywords.begin(), keywords.end(), keyword);
}

bool Before(const ShaderVariant& a, const ShaderVariant& b) {
    const std::string& an = a.shader->GetName();
    const std::string& bn = b.shader->GetName();
    if (an != bn) return an < bn;
    return a.passType < b.passType;
}

// The forward program's bits of one combination.
uint32_t ForwardBits(bool skinned, bool alphaTest, bool textured, int shadow, int fog) {
    uint32_t bits = 0;
    if (skinned) bits |= hearth::VARIANT_SKINNED;
    if (alphaTest) bits |= hearth::VARIANT_ALPHATEST;
    if (textured) bits |= hearth::VARIANT_TEXTURED;
    if (shadow == 1) bits |= hearth::VARIANT_SHADOWS_HARD;
    if (shadow == 2) bits |= hearth::VARIANT_SHADOWS_SOFT;
    bits |= (static_cast<uint32_t>(fog) << hearth::VARIANT_FOG_SHIFT) & hearth::VARIANT_FOG_MASK;
    return bits;
}

}  // namespace

std::vector<ShaderVariant> GetVariants(const hearth::Material& material) {
    std::vector<ShaderVariant> out;
    Shader* shader = material.GetShader();
    if (!shader) return out;
    std::vector<std::string> keywords;
    for (const std::string& k : material.Keywords()) Insert(keywords, k);
    if (material.AlphaCutoff() > 0 || Has(keywords, "_ALPHATEST_ON")) Insert(keywords, "ALPHATEST");
    if (material.GetMainTexture()) Insert(keywords, "TEXTURED");

    ShaderVariant forward{shader, EPassType::Forward, keywords};
    const hearth::RenderSettings& rs = hearth::RenderSettings::Get();
    const int fog = static_cast<int>(rs.fogMode);
    if (rs.fog && TakesFog(shader->Kind()) && fog >= 1 && fog <= 3) Insert(forward.keywords, FOG_KEYWORDS[static_cast<size_t>(fog - 1)]);
    if (shader->Kind() == ShaderKind::Lit) {
        const hearth::RenderSystem* renderer = hearth::RenderSystem::Instance();
        const hearth::Light* sun = renderer ? renderer->SunLight() : nullptr;
        if (sun && sun->Shadows() != hearth::LightShadows::None && rs.shadowDistance > 0)
            Insert(forward.keywords, sun->Shadows() == hearth::LightShadows::Soft ? "SHADOWS_SOFT" : "SHADOWS_HARD");
    }
    AddVariant(out, forward);
    if (IsMeshShader(shader->Kind()) && !material.IsTransparent()) AddVariant(out, ShaderVariant{shader, EPassType::ShadowCaster, keywords});
    return out;
}

std::vector<ShaderVariant> GetVariants(std::span<const hearth::Material* const> materials) {
    std::vector<ShaderVariant> out;
    for (const hearth::Material* material : materials) {
        if (!material) continue;
        for (const ShaderVariant& v : GetVariants(*material)) AddVariant(out, v);
    }
    return out;
}

void AddVariant(std::vector<ShaderVariant>& variants, const ShaderVariant& variant) {
    if (!variant.shader) return;
    for (ShaderVariant& listed : variants) {
        if (listed.shader != variant.shader || listed.passType != variant.passType) continue;
        for (const std::string& k : variant.keywords) Insert(listed.keywords, k);
        return;
    }
    ShaderVariant added{variant.shader, variant.passType, {}};
    for (const std::string& k : variant.keywords) Insert(added.keywords, k);
    variants.insert(std::upper_bound(variants.begin(), variants.end(), added, Before), std::move(added));
}

int Prepare(std::span<const ShaderVariant> variants) {
    int ready = 0;
    Shader* shadowCaster = nullptr;
    for (const ShaderVariant& v : variants) {
        if (!v.shader) continue;
        const auto& k = v.keywords;
        const bool skinned = Has(k, "SKINNED");
        if (v.passType == EPassType::ShadowCaster) {
            if (!shadowCaster) shadowCaster = Shader::Find("Hidden/ShadowCaster");
            if (!shadowCaster) return ready;
            for (int s = 0; s <= (skinned ? 1 : 0); ++s)
                if (shadowCaster->Program(s ? static_cast<uint32_t>(hearth::VARIANT_SKINNED) : 0u)) ++ready;
            continue;
        }
        const bool alphaTest = Has(k, "ALPHATEST"), textured = Has(k, "TEXTURED");
        std::vector<int> shadows{0}, fogs{0};
        if (Has(k, "SHADOWS_HARD")) shadows.push_back(1);
        if (Has(k, "SHADOWS_SOFT")) shadows.push_back(2);
        for (size_t f = 0; f < FOG_KEYWORDS.size(); ++f)
            if (Has(k, FOG_KEYWORDS[f])) fogs.push_back(static_cast<int>(f) + 1);
        for (int s = 0; s <= (skinned ? 1 : 0); ++s)
            for (int a = 0; a <= (alphaTest ? 1 : 0); ++a)
                for (int t = 0; t <= (textured ? 1 : 0); ++t)
                    for (int shadow : shadows)
                        for (int fog : fogs)
                            if (v.shader->Program(ForwardBits(s != 0, a != 0, t != 0, shadow, fog))) ++ready;
    }
    return ready;
}

}  // namespace chimney::HelperShader
