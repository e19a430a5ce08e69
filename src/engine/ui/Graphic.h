#pragma once
// Drawn interface elements: the graphic base, images, raw images, and masks.
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UiTypes.h"

namespace hearth {

class Canvas;

// How a graphic is drawn beyond its texture: a tint over the vertex colours and whether it
// blends additively. Graphics with different materials never share a batch.
struct UiMaterial {
    Color tint = Colors::White;
    bool additive = false;
};

class Graphic : public Component {
public:
    const Color& GetColor() const { return _color; }
    void SetColor(const Color& c);
    // Whether pointer hits stop at this graphic.
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool v) { _raycastTarget = v; }
    // A multiplier over the colour that leaves the mesh alone (state transitions fade it).
    const Color& Tint() const { return _tint; }
    void SetTint(const Color& c) { _tint = c; }
    const std::shared_ptr<UiMaterial>& Material() const { return _material; }
    void SetMaterial(std::shared_ptr<UiMaterial> m);

    // The texture the mesh samples; null for plain white.
    virtual UiTexture* MainTexture() const { return nullptr; }
    // The mesh in the element's own space, rebuilt when marked dirty or when the rect changed.
    const UiMesh& Mesh();
    // Changes whenever Mesh() gave a different result.
    uint64_t MeshVersion() const { return _meshVersion; }
    void SetVerticesDirty() { _verticesDirty = true; }
    void SetLayoutDirty();

    RectTransform* GetRectTransform() const { return _ownRect.Get(*this); }
    // Whether a point in the element's own space counts as a hit (the rect by default).
    virtual bool HitTest(Vector2 local) const;

    // World-space vertices cached for the batches.
    struct WorldCache {
        std::vector<UiVertex> vertices;
        uint64_t meshVersion = 0;
        uint64_t transformVersion = ~0ull;
    };
    WorldCache& WorldVerts() { return _world; }

    void DeclareFields(FieldList& f) override {
        f("_color", _color)("_raycastTarget", _raycastTarget)("_material", _material);
    }

protected:
    Graphic() = default;
    // Fills the mesh in the element's own space; the base draws the rect in the colour.
    virtual void OnPopulateMesh(UiMesh& mesh);
    // The pre-drawing pass may update a graphic before its mesh is read (text shaping).
    virtual void OnBeforeMesh() {}
    void OnEnabled() override { _verticesDirty = true; }
    void OnDisabled() override {}
    friend class UiSystem;

private:
    Color _color = Colors::White;
    Color _tint = Colors::White;
    bool _raycastTarget = true;
    std::shared_ptr<UiMaterial> _material;
    UiMesh _mesh;
    bool _verticesDirty = true;
    uint64_t _meshVersion = 0;
    uint64_t _rectVersion = 0;
    WorldCache _world;
    OwnRectRef _ownRect;
};

// A plain coloured rectangle.
class Panel final : public Graphic {
    HEARTH_COMPONENT(Panel)
};

class Image final : public Graphic, public ILayoutElement {
    HEARTH_COMPONENT(Image)

public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // Fill origins (FillOrigin): horizontal 0 left, 1 right; vertical 0 bottom, 1 top;
    // radial 90: the corner 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right;
    // radial 180: the edge 0 bottom, 1 left, 2 top, 3 right;
    // radial 360: the start direction 0 down, 1 right, 2 up, 3 left.

    const std::shared_ptr<UiSprite>& GetSprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<UiSprite> sprite);
    Type GetType() const { return _type; }
    void SetType(Type t) { _type = t; SetVerticesDirty(); }
    FillMethod GetFillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod m) { _fillMethod = m; SetVerticesDirty(); }
    int FillOrigin() const { return _fillOrigin; }
    void SetFillOrigin(int o) { _fillOrigin = o; SetVerticesDirty(); }
    bool FillClockwise() const { return _fillClockwise; }
    void SetFillClockwise(bool v) { _fillClockwise = v; SetVerticesDirty(); }
    float FillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount);
    bool FillCenter() const { return _fillCenter; }
    void SetFillCenter(bool v) { _fillCenter = v; SetVerticesDirty(); }
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool v) { _preserveAspect = v; SetVerticesDirty(); }
    float PixelsPerUnitMultiplier() const { return _pixelsPerUnitMultiplier; }
    void SetPixelsPerUnitMultiplier(float v) { _pixelsPerUnitMultiplier = v > 0.01f ? v : 0.01f; SetVerticesDirty(); }
    // Sizes the element to the sprite's size in canvas units.
    void SetNativeSize();

    UiTexture* MainTexture() const override { return _sprite ? _sprite->texture.get() : nullptr; }
    bool HitTest(Vector2 local) const override;

    float PreferredWidth() const override;
    float PreferredHeight() const override;

    void DeclareFields(FieldList& f) override {
        Graphic::DeclareFields(f);
        f("_sprite", _sprite)("_type", _type)("_fillMethod", _fillMethod)("_fillOrigin", _fillOrigin)(
            "_fillClockwise", _fillClockwise)("_fillAmount", _fillAmount)("_fillCenter", _fillCenter)(
            "_preserveAspect", _preserveAspect)("_pixelsPerUnitMultiplier", _pixelsPerUnitMultiplier);
    }

protected:
    void OnPopulateMesh(UiMesh& mesh) override;

private:
    float PixelsPerUnit() const;
    UiRect DrawingRect() const;
    void Simple(UiMesh& mesh, uint32_t color) const;
    void Sliced(UiMesh& mesh, uint32_t color) const;
    void Tiled(UiMesh& mesh, uint32_t color) const;
    void Filled(UiMesh& mesh, uint32_t color) const;

    std::shared_ptr<UiSprite> _sprite;
    Type _type = Type::Simple;
    FillMethod _fillMethod = FillMethod::Radial360;
    int _fillOrigin = 0;
    bool _fillClockwise = true;
    float _fillAmount = 1.0f;
    bool _fillCenter = true;
    bool _preserveAspect = false;
    float _pixelsPerUnitMultiplier = 1.0f;
};

// A whole texture (or a part of it given by a uv rect), without sprite settings.
class RawImage final : public Graphic {
    HEARTH_COMPONENT(RawImage)

public:
    const std::shared_ptr<UiTexture>& Texture() const { return _texture; }
    void SetTexture(std::shared_ptr<UiTexture> t) { _texture = std::move(t); SetVerticesDirty(); }
    const UiRect& UvRect() const { return _uvRect; }
    void SetUvRect(const UiRect& r) { _uvRect = r; SetVerticesDirty(); }
    void SetNativeSize();
    UiTexture* MainTexture() const override { return _texture.get(); }

    void DeclareFields(FieldList& f) override {
        Graphic::DeclareFields(f);
        f("_texture", _texture)("_uvRect", _uvRect);
    }

protected:
    void OnPopulateMesh(UiMesh& mesh) override;

private:
    std::shared_ptr<UiTexture> _texture;
    UiRect _uvRect{0, 0, 1, 1};
};

// Limits its children to the shape of the graphic on its object (through the stencil).
class Mask final : public Component {
    HEARTH_COMPONENT(Mask)

public:
    bool ShowMaskGraphic = true;
    void DeclareFields(FieldList& f) override { f("ShowMaskGraphic", ShowMaskGraphic); }
};

// Limits its children to its rect (a clip rectangle, cheaper than a stencil mask).
class RectMask2D final : public Component {
    HEARTH_COMPONENT(RectMask2D)
};

}  // namespace hearth
