#pragma once
// Draws a sprite as a quad in this object's xy plane (facing -z), sized by the sprite's pixels
// per unit around its pivot, tinted, optionally flipped.
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace hearth {

class SpriteRenderer final : public Renderer {
    HEARTH_COMPONENT(SpriteRenderer)

public:
    SpriteRenderer();
    const SpritePtr& GetSprite() const { return _sprite; }
    void SetSprite(SpritePtr sprite) {
        _sprite = std::move(sprite);
        _dirty = true;
    }
    const Color& GetColor() const { return _color; }
    void SetColor(const Color& c) { _color = c; }
    bool FlipX() const { return _flipX; }
    bool FlipY() const { return _flipY; }
    void SetFlip(bool x, bool y) {
        _flipX = x;
        _flipY = y;
        _dirty = true;
    }

    Bounds WorldBounds() const override;
    void CollectDrawItems(const Camera& camera, DrawList& out) override;
    void DeclareFields(FieldList& f) override;

private:
    void Rebuild();
    SpritePtr _sprite;
    Color _color{1, 1, 1, 1};
    bool _flipX = false, _flipY = false;
    bool _dirty = true;
    MeshPtr _mesh;
    const Sprite* _builtFor = nullptr;
};

}  // namespace hearth
