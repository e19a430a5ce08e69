/*
 * Turns a sprite into a four-vertex quad and adds one draw item for it per collection. The setters
 * that change the shape only mark the mesh stale, and CollectDrawItems rebuilds it before use. The
 * colour travels in the item as a tint, so changing it needs no rebuild.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/Transform.h"

namespace hearth {

SpriteRenderer::SpriteRenderer() {
    _materials.push_back(std::make_shared<Material>(Shader::Find("Sprites/Default")));
    _shadowCasting = ShadowCastingMode::Off;
}

void SpriteRenderer::DeclareFields(FieldList& f) {
    Renderer::DeclareFields(f);
    f("_sprite", _sprite)("_color", _color)("_flipX", _flipX)("_flipY", _flipY);
}

void SpriteRenderer::Rebuild() {
    _dirty = false;
    _builtFor = _sprite.get();
    if (!_mesh) _mesh = std::make_shared<Mesh>("Sprite");
    if (!_sprite) {
        _mesh->Clear();
        return;
    }
    const Vector2 size = _sprite->WorldSize();
    const Vector2 pivot = _sprite->Pivot();
    // Puts the pivot at the local origin: size 2 by 1 with pivot (0.5, 0.5) spans x -1 to 1 and y
    // -0.5 to 0.5.
    const float x0 = -pivot.x * size.x, y0 = -pivot.y * size.y;
    const float x1 = x0 + size.x, y1 = y0 + size.y;
    Vector4 uv = _sprite->UVRect();
    float u0 = uv.x, u1 = uv.z, v0 = uv.y, v1 = uv.w;
    // Swapping uvs and not corners keeps the winding and the bounds unchanged.
    if (_flipX) std::swap(u0, u1);
    if (_flipY) std::swap(v0, v1);
    _mesh->SetVertices({{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
    _mesh->SetUVs({{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
    _mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    _mesh->SetTriangles({0, 1, 2, 0, 2, 3});
}

// Computed from the sprite, not the mesh, which may still be stale here.
Bounds SpriteRenderer::WorldBounds() const {
    const Transform* t = GetTransform();
    if (!_sprite) return Bounds(t->Position(), Vector3(0));
    const Vector2 size = _sprite->WorldSize();
    const Vector2 pivot = _sprite->Pivot();
    Bounds local = Bounds::FromMinMax(Vector3(-pivot.x * size.x, -pivot.y * size.y, 0),
                                      Vector3((1 - pivot.x) * size.x, (1 - pivot.y) * size.y, 0));
    return local.Transformed(t->LocalToWorldMatrix());
}

void SpriteRenderer::CollectDrawItems(const Camera&, DrawList& out) {
    // The pointer comparison catches a sprite replaced without SetSprite.
    if (_dirty || _builtFor != _sprite.get()) Rebuild();
    if (!_sprite || !_sprite->GetTexture() || _materials.empty() || !_materials[0]) return;
    DrawItem item;
    item.mesh = _mesh.get();
    item.material = _materials[0].get();
    item.world = GetTransform()->LocalToWorldMatrix();
    item.tint = _color;
    item.texture = _sprite->GetTexture().get();
    item.renderer = this;
    item.castShadows = false;
    out.Add(item);
}

}  // namespace hearth
