#pragma once
// Renderers: components that contribute draw items to the frame. A renderer registers with the
// render system while it is enabled and active in the hierarchy; each frame, for each camera
// whose culling mask holds its layer and whose view its world bounds touch, it adds its items
// (mesh + sub-mesh + material + world matrix, or a mesh it fills itself each frame).
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/render/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace hearth {

class Camera;
class Renderer;

// One thing to draw.
struct DrawItem {
    Mesh* mesh = nullptr;
    int subMesh = 0;
    Material* material = nullptr;
    Matrix4 world{1.0f};
    Color tint{1, 1, 1, 1};  // multiplies the material colour (per instance)
    Texture* texture = nullptr;  // replaces the material's main texture (sprites)
    // Skinning: bone matrices (bone space to the renderer's world, times the bind pose), up
    // to 64; the mesh's bone weights pick them. Null for rigid meshes.
    const Matrix4* bones = nullptr;
    int boneCount = 0;
    Renderer* renderer = nullptr;
    bool castShadows = true;
    bool visible = true;  // false: only casts a shadow
};

// The items of one camera's frame; storage is reused from frame to frame.
class DrawList {
public:
    void Add(const DrawItem& item) { _items.push_back(item); }
    void Clear() { _items.clear(); }
    size_t Size() const { return _items.size(); }
    const DrawItem& operator[](size_t i) const { return _items[i]; }
    std::vector<DrawItem>& Items() { return _items; }

private:
    std::vector<DrawItem> _items;
};

enum class ShadowCastingMode : uint8_t { Off, On, TwoSided, ShadowsOnly };

class Renderer : public Component {
public:
    // The materials as shared with other renderers (no copy).
    const std::vector<MaterialPtr>& SharedMaterials() const { return _materials; }
    void SetSharedMaterials(std::vector<MaterialPtr> materials);
    MaterialPtr SharedMaterial() const { return _materials.empty() ? nullptr : _materials[0]; }
    void SetSharedMaterial(MaterialPtr material);
    // This renderer's own materials: the first call replaces each shared material by a copy
    // of it (once); later calls return the same copies. Changing them changes only this
    // renderer.
    std::vector<MaterialPtr> GetMaterials();
    MaterialPtr GetMaterial();
    // Makes `material` this renderer's own first material.
    void SetMaterial(MaterialPtr material);

    // World-space box around what it draws.
    virtual Bounds WorldBounds() const = 0;
    // Drawn by at least one camera in the last frame.
    bool IsVisible() const;

    // Within one queue, transparent renderers sort by sorting order first, then by distance.
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }
    ShadowCastingMode ShadowCasting() const { return _shadowCasting; }
    void SetShadowCasting(ShadowCastingMode mode) { _shadowCasting = mode; }
    bool ReceiveShadows() const { return _receiveShadows; }
    void SetReceiveShadows(bool receive) { _receiveShadows = receive; }

    // Adds this renderer's items for the camera. Called once per camera per frame, only for
    // cameras that see its bounds; a renderer that fills a mesh per frame does it here.
    virtual void CollectDrawItems(const Camera& camera, DrawList& out) = 0;

    void DeclareFields(FieldList& f) override;

    // Set by the render system.
    void MarkVisible(int64_t frame) { _visibleFrame = frame; }
    int _registryIndex = -1;
    uint64_t _lodHiddenView = 0;  // the camera view whose level of detail leaves it out

protected:
    Renderer() = default;
    void OnEnabled() override;
    void OnDisabled() override;
    std::vector<MaterialPtr> _materials;
    bool _ownMaterials = false;
    int _sortingOrder = 0;
    ShadowCastingMode _shadowCasting = ShadowCastingMode::On;
    bool _receiveShadows = true;

private:
    int64_t _visibleFrame = -1;
};

// Holds the mesh a MeshRenderer on the same object draws.
class MeshFilter final : public Component {
    HEARTH_COMPONENT(MeshFilter)

public:
    const MeshPtr& SharedMesh() const { return _mesh; }
    void SetSharedMesh(MeshPtr mesh) {
        _mesh = std::move(mesh);
        _ownMesh = false;
    }
    // This filter's own mesh: the first call copies the shared mesh once.
    MeshPtr GetMesh();
    void SetMesh(MeshPtr mesh) {
        _mesh = std::move(mesh);
        _ownMesh = true;
    }
    void DeclareFields(FieldList& f) override { f("_mesh", _mesh); }

private:
    MeshPtr _mesh;
    bool _ownMesh = false;
};

// Draws the MeshFilter's mesh: sub-mesh i with material i (the last material repeats for extra
// sub-meshes; extra materials draw the last sub-mesh again, as an overlay pass).
class MeshRenderer final : public Renderer {
    HEARTH_COMPONENT(MeshRenderer)

public:
    Bounds WorldBounds() const override;
    void CollectDrawItems(const Camera& camera, DrawList& out) override;
    Mesh* CurrentMesh() const;

private:
    mutable Ref<MeshFilter> _filter;
    mutable uint64_t _boundsTransformVersion = ~0ull;
    mutable uint64_t _boundsMeshVersion = ~0ull;
    mutable const Mesh* _boundsMesh = nullptr;
    mutable Bounds _bounds;
};

// A scene object with a primitive mesh, a MeshRenderer and the default lit material.
class SceneObject;
SceneObject* CreatePrimitive(PrimitiveType type, const std::string& name = "");

}  // namespace hearth
