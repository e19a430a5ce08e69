#pragma once
// Lights and the scene's look: the directional light (with an optional shadow map), ambient
// light, distance fog and the sky.
#include "engine/Component.h"
#include "engine/Math.h"

namespace hearth {

enum class LightType : uint8_t { Directional };
enum class LightShadows : uint8_t { None, Hard, Soft };

// A directional light shines along its transform's forward axis.
class Light final : public Component {
    HEARTH_COMPONENT(Light)

public:
    LightType Type() const { return LightType::Directional; }
    const Color& GetColor() const { return _color; }
    void SetColor(const Color& c) { _color = c; }
    float Intensity() const { return _intensity; }
    void SetIntensity(float i) { _intensity = i < 0 ? 0 : i; }
    LightShadows Shadows() const { return _shadows; }
    void SetShadows(LightShadows s) { _shadows = s; }
    // 0 (no darkening) .. 1.
    float ShadowStrength() const { return _shadowStrength; }
    void SetShadowStrength(float s) { _shadowStrength = Clamp01(s); }
    float ShadowBias() const { return _shadowBias; }
    void SetShadowBias(float b) { _shadowBias = b; }

    void DeclareFields(FieldList& f) override {
        f("_color", _color)("_intensity", _intensity)("_shadows", _shadows)("_shadowStrength", _shadowStrength)(
            "_shadowBias", _shadowBias);
    }
    int _registryIndex = -1;

private:
    void OnEnabled() override;
    void OnDisabled() override;
    Color _color{1.0f, 0.956f, 0.839f, 1.0f};
    float _intensity = 1.0f;
    LightShadows _shadows = LightShadows::Soft;
    float _shadowStrength = 1.0f;
    float _shadowBias = 0.002f;
};

enum class FogMode : uint8_t { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

// The look of the world for the current scene (reset with the world).
struct RenderSettings {
    // Three-colour ambient light (sRGB).
    Color ambientSkyColor{0.21f, 0.23f, 0.33f, 1};
    Color ambientEquatorColor{0.11f, 0.12f, 0.14f, 1};
    Color ambientGroundColor{0.05f, 0.04f, 0.05f, 1};
    float ambientIntensity = 1.0f;
    bool fog = false;
    FogMode fogMode = FogMode::Linear;
    Color fogColor{0.5f, 0.5f, 0.5f, 1};
    float fogStartDistance = 0.0f;
    float fogEndDistance = 300.0f;
    float fogDensity = 0.01f;
    // The sky that cameras clearing to the skybox draw: a gradient from the horizon to the
    // top, stars and a moon.
    Color skyTopColor{0.043f, 0.075f, 0.188f, 1};      // #0B1330
    Color skyHorizonColor{0.165f, 0.227f, 0.431f, 1};  // #2A3A6E
    float skyGradientPower = 0.6f;
    float starDensity = 0.0f;   // 0..1 of the sky's cells holding a star
    float moonSize = 0.0f;      // angular radius in radians; 0 hides it
    Vector3 moonDirection{-0.3f, 0.45f, 1.0f};
    float moonGlow = 0.35f;
    // How far from the camera the shadow map reaches.
    float shadowDistance = 80.0f;
    int shadowResolution = 1024;
    // Smooths stair-stepped edges of what the cameras draw to the screen (a pass over the
    // finished scene, before the interface).
    bool antiAliasing = false;

    static RenderSettings& Get();
};

}  // namespace hearth
