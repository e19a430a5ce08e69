#pragma once
// A material: a shader and the values it draws with. Colour and main texture (with offset and
// scale), named float / int / colour / vector / texture properties by id, keywords, override
// tags, the render queue and the blend set-up ("_SrcBlend", "_DstBlend", "_ZWrite" in the
// engine's blend factor numbering; see BlendFactor). Copying gives an independent material
// that shares only textures.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace hearth {

// The engine's numbering of blend factors.
enum class BlendFactor : int {
    Zero = 0, One = 1, DstColor = 2, SrcColor = 3, OneMinusDstColor = 4, SrcAlpha = 5, OneMinusSrcColor = 6,
    DstAlpha = 7, OneMinusDstAlpha = 8, SrcAlphaSaturate = 9, OneMinusSrcAlpha = 10
};

// The four rendering modes of the lit shader.
enum class BlendMode : int { Opaque = 0, Cutout = 1, Fade = 2, Transparent = 3 };

class Material {
public:
    // A material of the shader ("Standard" when null).
    explicit Material(Shader* shader = nullptr);
    // A material of the named shader ("Standard" with a warning when unknown).
    explicit Material(std::string_view shaderName);
    Material(const Material& other) = default;
    Material& operator=(const Material& other) = default;

    const std::string& GetName() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    Shader* GetShader() const { return _shader; }
    // Keeps the values; a null shader is ignored.
    void SetShader(Shader* shader);

    // "_Color" / "_BaseColor" (white by default).
    Color GetColor() const { return GetColor(ID_COLOR); }
    void SetColor(const Color& c) { SetColor(ID_COLOR, c); }
    // "_MainTex" / "_BaseMap".
    TexturePtr GetMainTexture() const { return GetTexture(ID_MAIN_TEX); }
    void SetMainTexture(TexturePtr t) { SetTexture(ID_MAIN_TEX, std::move(t)); }
    Vector2 GetMainTextureOffset() const { return GetTextureOffset(ID_MAIN_TEX); }
    void SetMainTextureOffset(const Vector2& o) { SetTextureOffset(ID_MAIN_TEX, o); }
    Vector2 GetMainTextureScale() const { return GetTextureScale(ID_MAIN_TEX); }
    void SetMainTextureScale(const Vector2& s) { SetTextureScale(ID_MAIN_TEX, s); }

    bool HasProperty(int id) const { return Find(id) != nullptr; }
    bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }
    float GetFloat(int id) const;
    void SetFloat(int id, float v);
    int GetInt(int id) const;
    void SetInt(int id, int v);
    Color GetColor(int id) const;
    void SetColor(int id, const Color& c);
    Vector4 GetVector(int id) const;
    void SetVector(int id, const Vector4& v);
    TexturePtr GetTexture(int id) const;
    void SetTexture(int id, TexturePtr t);
    Vector2 GetTextureOffset(int id) const;
    void SetTextureOffset(int id, const Vector2& o);
    Vector2 GetTextureScale(int id) const;
    void SetTextureScale(int id, const Vector2& s);
    // The same by name.
    float GetFloat(std::string_view n) const { return GetFloat(Shader::PropertyToID(n)); }
    void SetFloat(std::string_view n, float v) { SetFloat(Shader::PropertyToID(n), v); }
    int GetInt(std::string_view n) const { return GetInt(Shader::PropertyToID(n)); }
    void SetInt(std::string_view n, int v) { SetInt(Shader::PropertyToID(n), v); }
    Color GetColor(std::string_view n) const { return GetColor(Shader::PropertyToID(n)); }
    void SetColor(std::string_view n, const Color& c) { SetColor(Shader::PropertyToID(n), c); }
    Vector4 GetVector(std::string_view n) const { return GetVector(Shader::PropertyToID(n)); }
    void SetVector(std::string_view n, const Vector4& v) { SetVector(Shader::PropertyToID(n), v); }
    TexturePtr GetTexture(std::string_view n) const { return GetTexture(Shader::PropertyToID(n)); }
    void SetTexture(std::string_view n, TexturePtr t) { SetTexture(Shader::PropertyToID(n), std::move(t)); }
    Vector2 GetTextureOffset(std::string_view n) const { return GetTextureOffset(Shader::PropertyToID(n)); }
    void SetTextureOffset(std::string_view n, const Vector2& o) { SetTextureOffset(Shader::PropertyToID(n), o); }
    Vector2 GetTextureScale(std::string_view n) const { return GetTextureScale(Shader::PropertyToID(n)); }
    void SetTextureScale(std::string_view n, const Vector2& s) { SetTextureScale(Shader::PropertyToID(n), s); }

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    bool IsKeywordEnabled(const std::string& keyword) const;
    const std::vector<std::string>& Keywords() const { return _keywords; }

    void SetOverrideTag(const std::string& tag, const std::string& value);
    // The override, else the shader's tag, else `fallback`.
    std::string GetTag(const std::string& tag, const std::string& fallback = "") const;

    // -1: the shader's queue.
    int GetRenderQueue() const { return _renderQueue >= 0 ? _renderQueue : (_shader ? _shader->RenderQueue() : 2000); }
    int RawRenderQueue() const { return _renderQueue; }
    void SetRenderQueue(int queue) { _renderQueue = queue < -1 ? -1 : queue; }
    // Drawn after the opaque queues, back to front.
    bool IsTransparent() const { return GetRenderQueue() > RenderQueue::GeometryLast; }

    // The blend the renderer uses: "_SrcBlend" / "_DstBlend" / "_ZWrite" when set, otherwise
    // what the shader and queue imply (opaque, or source-alpha blending for transparent ones;
    // additive particles add).
    BlendFactor SourceBlend() const;
    BlendFactor DestinationBlend() const;
    bool ZWrite() const;
    // Alpha cut-off when "_ALPHATEST_ON" is on ("_Cutoff", 0.5 by default); 0 otherwise.
    float AlphaCutoff() const;

    // Sets tag, "_Mode", blend factors, depth write, keywords and queue for a rendering mode.
    void ApplyBlendMode(BlendMode mode);

    static constexpr int ID_COLOR = Shader::PropertyToID("_Color");
    static constexpr int ID_MAIN_TEX = Shader::PropertyToID("_MainTex");
    static constexpr int ID_SRC_BLEND = Shader::PropertyToID("_SrcBlend");
    static constexpr int ID_DST_BLEND = Shader::PropertyToID("_DstBlend");
    static constexpr int ID_ZWRITE = Shader::PropertyToID("_ZWrite");
    static constexpr int ID_MODE = Shader::PropertyToID("_Mode");
    static constexpr int ID_CUTOFF = Shader::PropertyToID("_Cutoff");
    static constexpr int ID_EMISSION_COLOR = Shader::PropertyToID("_EmissionColor");
    static constexpr int ID_GLOSSINESS = Shader::PropertyToID("_Glossiness");
    static constexpr int ID_SMOOTHNESS = Shader::PropertyToID("_Smoothness");
    static constexpr int ID_METALLIC = Shader::PropertyToID("_Metallic");
    static constexpr int ID_SPEC_COLOR = Shader::PropertyToID("_SpecColor");
    // 0: both faces drawn; 2 (default): back faces culled.
    static constexpr int ID_CULL = Shader::PropertyToID("_Cull");

private:
    enum class Type : uint8_t { Float, Int, Color, Vector, Texture };
    struct Property {
        int id;
        Type type;
        Vector4 value{0};
        TexturePtr texture;
        Vector4 st{1, 1, 0, 0};  // texture scale xy, offset zw
    };
    const Property* Find(int id) const;
    Property& Slot(int id, Type type);

    std::string _name;
    Shader* _shader = nullptr;
    std::vector<Property> _properties;
    std::vector<std::string> _keywords;
    std::map<std::string, std::string> _tags;
    int _renderQueue = -1;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace hearth
