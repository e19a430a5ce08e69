/*
 * Checks the geometry that ParticleSystemRenderer builds on the CPU, without drawing anything.
 * SetUp makes a camera and an empty particle system, Place puts particles at known positions, and
 * CollectDrawItems fills a draw list and the renderer's mesh for that camera. The tests then read
 * vertex positions, texture coordinates and item counts. The list keeps its items between calls,
 * so a test that counts them again clears it first.
 */
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class ParticleRendererTest : public EngineTest {
protected:
    void SetUp() override {
        // The base fixture goes first, before any scene object is created.
        EngineTest::SetUp();
        camera = SceneObject::Create("Camera")->AddComponent<Camera>();
        camera->GetTransform()->SetPosition(Vector3(0, 0, -10));  // looking along +z
        SceneObject* o = SceneObject::Create("fx");
        // Inactive until both components are there and playOnAwake is off, so the system does not
        // start by itself.
        o->SetActive(false);
        system = o->AddComponent<ParticleSystem>();
        system->main.playOnAwake = false;
        system->main.simulationSpace = ParticleSimulationSpace::World;
        renderer = o->AddComponent<ParticleSystemRenderer>();
        o->SetActive(true);
    }
    // Hands the system a new set of particles of size 1, all with the same velocity and 5 seconds
    // to live, which outlasts the steps taken here.
    void Place(std::initializer_list<Vector3> positions, Vector3 velocity = Vector3(0)) {
        std::vector<Particle> ps;
        for (const Vector3& p : positions) {
            Particle q;
            q.position = p;
            q.velocity = velocity;
            q.size = q.startSize = 1;
            q.remainingLifetime = q.startLifetime = 5;
            ps.push_back(q);
        }
        system->SetParticles(ps.data(), static_cast<int>(ps.size()));
    }
    // Set anew in SetUp; the scene objects hold the components, and these are plain pointers to
    // them.
    Camera* camera = nullptr;
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = nullptr;
};

TEST_F(ParticleRendererTest, BillboardsFaceTheCameraFarOnesFirst) {
    // From the camera at z = -10 the depths are 10, 30 and 15. The order given is neither near nor
    // far first, so only real sorting yields 20, 5, 0.
    Place({Vector3(0, 0, 0), Vector3(1, 0, 20), Vector3(-1, 0, 5)});
    DrawList list;
    renderer->CollectDrawItems(*camera, list);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].material->GetShader()->GetName(), "Particles/Additive");  // the default dot
    const Mesh* m = renderer->FilledMesh();
    // Three quads of 4 vertices and 6 indices each; vertices 0, 4 and 8 each begin a quad.
    ASSERT_EQ(m->VertexCount(), 12);
    ASSERT_EQ(m->GetTriangles(0).size(), 18u);
    // The first quad is the farthest particle's; every quad lies flat to the view (same z).
    EXPECT_NEAR(m->Vertices()[0].z, 20.0f, 1e-4f);
    EXPECT_NEAR(m->Vertices()[4].z, 5.0f, 1e-4f);
    EXPECT_NEAR(m->Vertices()[8].z, 0.0f, 1e-4f);
    // Vertices 8 and 10 are opposite corners of the third quad, and the diagonal of a unit square
    // is the root of 2.
    EXPECT_NEAR(glm::length(m->Vertices()[8] - m->Vertices()[10]), std::sqrt(2.0f), 1e-4f);  // size 1
    // Refilled in place: fewer particles, a smaller mesh.
    Place({Vector3(0, 0, 0)});
    renderer->CollectDrawItems(*camera, list);
    EXPECT_EQ(renderer->FilledMesh()->VertexCount(), 4);
}

TEST_F(ParticleRendererTest, StretchedBillboardsRunAlongTheMotion) {
    renderer->renderMode = ParticleRenderMode::StretchedBillboard;
    renderer->lengthScale = 3;
    Place({Vector3(0, 0, 0)}, Vector3(0, 5, 0));
    DrawList list;
    renderer->CollectDrawItems(*camera, list);
    const auto& v = renderer->FilledMesh()->Vertices();
    float top = std::max({v[0].y, v[1].y, v[2].y, v[3].y}), bottom = std::min({v[0].y, v[1].y, v[2].y, v[3].y});
    // The length is size 1 times lengthScale 3; the speed of 5 adds nothing. With the top at 0.5,
    // the quad reaches down to -2.5, trailing behind the upward motion.
    EXPECT_NEAR(top - bottom, 3.0f, 1e-4f);
    EXPECT_NEAR(top, 0.5f, 1e-4f);  // the head at the particle
    EXPECT_NEAR(std::abs(v[0].x - v[1].x), 1.0f, 1e-4f);
}

TEST_F(ParticleRendererTest, MeshModeDrawsOneTintedItemPerParticleAndTrailsAddRibbons) {
    renderer->renderMode = ParticleRenderMode::Mesh;
    Place({Vector3(0, 0, 0), Vector3(2, 0, 0)});
    DrawList list;
    renderer->CollectDrawItems(*camera, list);
    EXPECT_EQ(list.Size(), 2u);

    renderer->renderMode = ParticleRenderMode::Billboard;
    system->trails.enabled = true;
    // Each step below moves the particle 5 x 0.05 = 0.25 units, more than this distance, so the
    // trail can gain a point at each step.
    system->trails.minVertexDistance = 0.1f;
    system->trails.lifetime = 1;
    Place({Vector3(0, 0, 0)}, Vector3(5, 0, 0));
    for (int i = 0; i < 5; ++i) Step(0.05f);
    list.Clear();
    renderer->CollectDrawItems(*camera, list);
    ASSERT_EQ(list.Size(), 2u);  // the particles, then the trails
    const Vector3* pts = nullptr;
    int points = system->TrailPoints(0, &pts, nullptr);
    EXPECT_GE(points, 4);
    // The billboard's 4 vertices and the ribbon share one mesh. The ribbon has two vertices per
    // point and one point more than TrailPoints reports: 5 points would give 4 + 12 = 16.
    EXPECT_EQ(renderer->FilledMesh()->VertexCount(), 4 + 2 * (points + 1));
}

TEST_F(ParticleRendererTest, TextureSheetFramesPickTheirTile) {
    system->textureSheetAnimation.enabled = true;
    system->textureSheetAnimation.tilesX = 2;
    system->textureSheetAnimation.tilesY = 2;
    // A constant 0 over the lifetime adds nothing, so startFrame alone picks the tile.
    system->textureSheetAnimation.frameOverTime = MinMaxCurve(0.0f);
    system->textureSheetAnimation.startFrame = 3.0f;  // the last tile: bottom right
    Place({Vector3(0)});
    DrawList list;
    renderer->CollectDrawItems(*camera, list);
    const auto& uv = renderer->FilledMesh()->UVs();
    // Frame 3 of a 2 x 2 sheet is column 1, row 1, with rows counted from the top while v grows
    // upwards. The tile therefore covers u from 0.5 to 1 and v from 0 to 0.5, and corners 0 and 2
    // are its lower left and upper right.
    EXPECT_EQ(uv[0], Vector2(0.5f, 0.0f));
    EXPECT_EQ(uv[2], Vector2(1.0f, 0.5f));
}

}  // namespace
