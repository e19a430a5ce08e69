#pragma once
// Draws the particle system on the same object: camera-facing billboards, billboards
// stretched along their motion, or a mesh per particle; trails as camera-facing ribbons.
// Particles are sorted within the system (by distance to the camera, oldest or youngest in
// front) and written into one mesh refilled each frame in place. The first material draws
// the particles ("Particles/Additive" for glows, "Particles/Alpha Blended" for smoke and
// snow), the second (or the first) the trails; without a material a soft round dot is used.
#include <vector>

#include "engine/Ref.h"
#include "engine/render/Renderer.h"

namespace hearth {

class ParticleSystem;

enum class ParticleRenderMode : uint8_t { Billboard, StretchedBillboard, Mesh };
enum class ParticleSortMode : uint8_t { None, ByDistance, OldestInFront, YoungestInFront };

class ParticleSystemRenderer final : public Renderer {
    HEARTH_COMPONENT(ParticleSystemRenderer)

public:
    ParticleSystemRenderer();
    ~ParticleSystemRenderer() override;

    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    ParticleSortMode sortMode = ParticleSortMode::ByDistance;
    float lengthScale = 2;     // stretched: length in sizes
    float velocityScale = 0;   // stretched: extra length per unit of speed
    float maxParticleSize = 0.5f;  // share of the camera's view height a particle may fill
    MeshPtr mesh;              // the Mesh mode's mesh (a cube when none)

    // The soft round dot materials used without a material of one's own.
    static MaterialPtr DefaultMaterial(bool additive);

    Bounds WorldBounds() const override;
    void CollectDrawItems(const Camera& camera, DrawList& out) override;
    void DeclareFields(FieldList& f) override;
    // The mesh last filled (for tests): quads for billboards, then ribbons for trails.
    const Mesh* FilledMesh() const { return _mesh.get(); }

private:
    ParticleSystem* System() const;
    void Reserve(int quads);

    mutable Ref<ParticleSystem> _system;
    MeshPtr _mesh;
    MeshPtr _cubeMesh;
    std::vector<Vector3> _positions;
    std::vector<Vector2> _uvs;
    std::vector<Color> _colors;
    std::vector<uint32_t> _indices, _trailIndices;
    std::vector<int> _order;
    std::vector<float> _keys;
};

}  // namespace hearth
