#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "render/RenderFixture.h"
#include "support/EngineFixture.h"
#include "toolbox/helpers/HelperShader.h"

using namespace chimney;
using Keywords = std::vector<std::string>;

namespace {

class ShaderVariantTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hearth::RenderSettings::Get().fog = true;
        hearth::RenderSettings::Get().fogMode = hearth::FogMode::Linear;
        sun = hearth::SceneObject::Create("Sun")->AddComponent<hearth::Light>();
        sun->SetShadows(hearth::LightShadows::Soft);
    }
    hearth::Light* sun = nullptr;
};

TEST_F(ShaderVariantTest, AMaterialGivesItsForwardAndShadowVariantsWithTheSwitchesItsDrawsTurnOn) {
    hearth::Material roof("Standard");
    roof.SetMainTexture(std::make_shared<hearth::Texture2D>(2, 2));
    roof.EnableKeyword("_ALPHATEST_ON");
    roof.EnableKeyword("_EMISSION");
    const std::vector<ShaderVariant> v = HelperShader::GetVariants(roof);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].passType, EPassType::Forward);
    EXPECT_EQ(v[0].keywords, (Keywords{"ALPHATEST", "FOG_LINEAR", "SHADOWS_SOFT", "TEXTURED", "_ALPHATEST_ON", "_EMISSION"}));
    EXPECT_EQ(v[1].passType, EPassType::ShadowCaster);
    EXPECT_EQ(v[1].keywords, (Keywords{"ALPHATEST", "TEXTURED", "_ALPHATEST_ON", "_EMISSION"}))
        << "the material's keywords; the scene's fog and shadows are not the shadow map's";

    // What Hearth never draws: a shadow of a transparent material or of a particle shader.
    // Shaders that take no light get no shadow switch.
    hearth::Material glass("Transparent/Diffuse");
    ASSERT_EQ(HelperShader::GetVariants(glass).size(), 1u);
    hearth::Material sparks("Particles/Additive");
    const std::vector<ShaderVariant> s = HelperShader::GetVariants(sparks);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].keywords, (Keywords{"FOG_LINEAR"}));
    hearth::RenderSettings::Get().fog = false;
    sun->SetShadows(hearth::LightShadows::None);
    EXPECT_EQ(HelperShader::GetVariants(hearth::Material("Standard"))[0].keywords, Keywords{});
}

TEST_F(ShaderVariantTest, AListMergesVariantsOfOneShaderAndPassAndSortsByShaderName) {
    hearth::RenderSettings::Get().fog = false;
    hearth::Material snow("Unlit/Color"), house("Standard"), cut("Standard");
    cut.EnableKeyword("_ALPHATEST_ON");
    house.SetMainTexture(std::make_shared<hearth::Texture2D>(1, 1));
    const hearth::Material* list[] = {&snow, nullptr, &house, &cut};
    const std::vector<ShaderVariant> v = HelperShader::GetVariants(list);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].shader->GetName(), "Standard");
    EXPECT_EQ(v[0].passType, EPassType::Forward);
    EXPECT_EQ(v[0].keywords, (Keywords{"ALPHATEST", "SHADOWS_SOFT", "TEXTURED", "_ALPHATEST_ON"})) << "the union of both";
    EXPECT_EQ(v[1].shader->GetName(), "Standard");
    EXPECT_EQ(v[1].passType, EPassType::ShadowCaster);
    EXPECT_EQ(v[2].shader->GetName(), "Unlit/Color");
    EXPECT_EQ(v[3].shader->GetName(), "Unlit/Color");

    std::vector<ShaderVariant> listed = v;
    HelperShader::AddVariant(listed, ShaderVariant{v[2].shader, EPassType::Forward, {"SKINNED", "SKINNED"}});
    HelperShader::AddVariant(listed, ShaderVariant{nullptr, EPassType::Forward, {"X"}});
    ASSERT_EQ(listed.size(), 4u) << "merged, and a variant without a shader is not listed";
    EXPECT_EQ(listed[2].keywords, Keywords{"SKINNED"});
    HelperShader::AddVariant(listed, ShaderVariant{hearth::Shader::Find("Lines/Default"), EPassType::Forward, {}});
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0].shader->GetName(), "Lines/Default") << "inserted in name order";
}

TEST_F(ShaderVariantTest, PreparingWithoutADrawingContextCompilesNothing) {
    hearth::Material house("Standard");
    EXPECT_EQ(HelperShader::Prepare(HelperShader::GetVariants(house)), 0);
    EXPECT_EQ(HelperShader::Prepare({}), 0);
}

class ShaderPrepareTest : public hearth::testing::RenderTest {};

TEST_F(ShaderPrepareTest, PreparingCompilesEveryCombinationOfTheListedSwitches) {
    hearth::RenderSettings::Get().fog = true;
    hearth::RenderSettings::Get().fogMode = hearth::FogMode::Linear;
    MakeLight()->SetShadows(hearth::LightShadows::Soft);
    hearth::Material house("Standard");
    house.SetMainTexture(std::make_shared<hearth::Texture2D>(1, 1));
    const std::vector<ShaderVariant> v = HelperShader::GetVariants(house);
    ASSERT_EQ(v.size(), 2u);
    // Forward: textured or not, soft shadows or none, linear fog or none; the shadow map's one.
    EXPECT_EQ(HelperShader::Prepare(v), 8 + 1);
}

}  // namespace
