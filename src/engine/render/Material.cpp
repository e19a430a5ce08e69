/*
 * Stores a material's values in a small list of properties keyed by shader property id, and works
 * out the blend state from them. Getters look an id up with Find and return a neutral value when
 * it is absent; setters go through Slot, which finds or adds the entry. Blend factors and depth
 * write come from stored properties when present, otherwise from what the queue and shader imply.
 * ApplyBlendMode writes a whole preset through the same setters.
 */
#include "engine/render/Material.h"

#include <algorithm>

#include "engine/Log.h"

namespace hearth {

// White is stored at once because GetColor returns transparent black for a colour that was never
// set.
Material::Material(Shader* shader) : _shader(shader ? shader : Shader::Find("Standard")) {
    SetColor(Colors::White);
}

Material::Material(std::string_view shaderName) : Material(Shader::Find(shaderName)) {}

void Material::SetShader(Shader* shader) {
    if (shader) _shader = shader;
}

// A linear search by id alone; the stored type is not compared, so GetFloat on a colour returns
// its red channel. The pointer holds only until a new property is added, as the vector may then
// move.
const Material::Property* Material::Find(int id) const {
    for (const Property& p : _properties)
        if (p.id == id) return &p;
    return nullptr;
}

// An existing entry keeps its value, texture, scale and offset; only its type changes. Use the
// returned reference before adding another property.
Material::Property& Material::Slot(int id, Type type) {
    for (Property& p : _properties)
        if (p.id == id) {
            p.type = type;
            return p;
        }
    _properties.push_back(Property{id, type});
    return _properties.back();
}

float Material::GetFloat(int id) const {
    const Property* p = Find(id);
    return p ? p->value.x : 0.0f;
}
void Material::SetFloat(int id, float v) { Slot(id, Type::Float).value = Vector4(v, 0, 0, 0); }
int Material::GetInt(int id) const {
    const Property* p = Find(id);
    return p ? static_cast<int>(p->value.x) : 0;
}
// Integers are kept as floats, so they are exact only up to 16777216 in magnitude.
void Material::SetInt(int id, int v) { Slot(id, Type::Int).value = Vector4(static_cast<float>(v), 0, 0, 0); }
Color Material::GetColor(int id) const {
    const Property* p = Find(id);
    return p ? Color(p->value.x, p->value.y, p->value.z, p->value.w) : Color(0, 0, 0, 0);
}
void Material::SetColor(int id, const Color& c) { Slot(id, Type::Color).value = Vector4(c.r, c.g, c.b, c.a); }
Vector4 Material::GetVector(int id) const {
    const Property* p = Find(id);
    return p ? p->value : Vector4(0);
}
void Material::SetVector(int id, const Vector4& v) { Slot(id, Type::Vector).value = v; }

TexturePtr Material::GetTexture(int id) const {
    const Property* p = Find(id);
    return p ? p->texture : nullptr;
}
// Setting null keeps the entry, so HasProperty still returns true for the id.
void Material::SetTexture(int id, TexturePtr t) {
    // A texture slot keeps its scale and offset when the texture changes.
    for (Property& p : _properties)
        if (p.id == id) {
            p.type = Type::Texture;
            p.texture = std::move(t);
            return;
        }
    Property& p = Slot(id, Type::Texture);
    p.texture = std::move(t);
}
Vector2 Material::GetTextureOffset(int id) const {
    const Property* p = Find(id);
    return p ? Vector2(p->st.z, p->st.w) : Vector2(0);
}
void Material::SetTextureOffset(int id, const Vector2& o) {
    // Find is const, but this method is not, so casting the const away is legal here. An existing
    // entry keeps its type, and a new one starts without a texture and with a scale of 1.
    Property* p = const_cast<Property*>(Find(id));
    if (!p) p = &Slot(id, Type::Texture);
    p->st.z = o.x;
    p->st.w = o.y;
}
Vector2 Material::GetTextureScale(int id) const {
    const Property* p = Find(id);
    return p ? Vector2(p->st.x, p->st.y) : Vector2(1);
}
void Material::SetTextureScale(int id, const Vector2& s) {
    Property* p = const_cast<Property*>(Find(id));
    if (!p) p = &Slot(id, Type::Texture);
    p->st.x = s.x;
    p->st.y = s.y;
}

void Material::EnableKeyword(const std::string& k) {
    // Keeps each keyword in the list at most once.
    if (!IsKeywordEnabled(k)) _keywords.push_back(k);
}
void Material::DisableKeyword(const std::string& k) { std::erase(_keywords, k); }
bool Material::IsKeywordEnabled(const std::string& k) const {
    return std::find(_keywords.begin(), _keywords.end(), k) != _keywords.end();
}

void Material::SetOverrideTag(const std::string& tag, const std::string& value) {
    // An empty value removes the override, so GetTag falls back to the shader's tag.
    if (value.empty())
        _tags.erase(tag);
    else
        _tags[tag] = value;
}

std::string Material::GetTag(const std::string& tag, const std::string& fallback) const {
    if (auto it = _tags.find(tag); it != _tags.end()) return it->second;
    if (_shader && !_shader->GetTag(tag).empty()) return _shader->GetTag(tag);
    return fallback;
}

// BlendFactor runs from 0 to 10; a stored number outside it yields the implied factor.
static BlendFactor ToFactor(int v, BlendFactor fallback) {
    if (v < 0 || v > 10) return fallback;
    return static_cast<BlendFactor>(v);
}

BlendFactor Material::SourceBlend() const {
    BlendFactor implied = BlendFactor::One;
    if (IsTransparent()) implied = BlendFactor::SrcAlpha;
    if (HasProperty(ID_SRC_BLEND)) return ToFactor(GetInt(ID_SRC_BLEND), implied);
    return implied;
}

BlendFactor Material::DestinationBlend() const {
    BlendFactor implied = BlendFactor::Zero;
    if (IsTransparent())
        implied = _shader && _shader->GetName() == "Particles/Additive" ? BlendFactor::One : BlendFactor::OneMinusSrcAlpha;
    if (HasProperty(ID_DST_BLEND)) return ToFactor(GetInt(ID_DST_BLEND), implied);
    return implied;
}

bool Material::ZWrite() const {
    if (HasProperty(ID_ZWRITE)) return GetInt(ID_ZWRITE) != 0;
    return !IsTransparent();
}

float Material::AlphaCutoff() const {
    if (!IsKeywordEnabled("_ALPHATEST_ON")) return 0.0f;
    return HasProperty(ID_CUTOFF) ? GetFloat(ID_CUTOFF) : 0.5f;
}

void Material::ApplyBlendMode(BlendMode mode) {
    struct Row {
        const char* tag;
        int src, dst, zwrite;
        const char* keyword;
        int queue;
    };
    // The numbers are BlendFactor values: Fade uses 5 and 10, SrcAlpha and OneMinusSrcAlpha, while
    // Transparent uses 1 and 10 because its colour is already multiplied by alpha. A queue of -1
    // returns to the shader's own.
    static const Row rows[] = {{"Opaque", 1, 0, 1, nullptr, -1},
                               {"Cutout", 1, 0, 1, "_ALPHATEST_ON", 2450},
                               {"Fade", 5, 10, 0, "_ALPHABLEND_ON", 3000},
                               {"Transparent", 1, 10, 0, "_ALPHAPREMULTIPLY_ON", 3000}};
    int index = static_cast<int>(mode);
    if (index < 0 || index > 3) return;
    const Row& r = rows[index];
    SetOverrideTag("RenderType", r.tag);
    SetFloat(ID_MODE, static_cast<float>(index));
    // Once stored, these outrank the implied blend, so changing the queue later leaves blending
    // and depth write as they are.
    SetInt(ID_SRC_BLEND, r.src);
    SetInt(ID_DST_BLEND, r.dst);
    SetInt(ID_ZWRITE, r.zwrite);
    // All three are cleared first, so that switching modes never leaves two of them on.
    for (const char* k : {"_ALPHATEST_ON", "_ALPHABLEND_ON", "_ALPHAPREMULTIPLY_ON"}) DisableKeyword(k);
    if (r.keyword) EnableKeyword(r.keyword);
    SetRenderQueue(r.queue);
}

}  // namespace hearth
