// Drawn through the GL renderer on the offscreen driver (skipped without a context).
#include <gtest/gtest.h>

#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "render/RenderFixture.h"

using namespace hearth;

namespace {

class EffectDrawTest : public hearth::testing::RenderTest {
protected:
    // Places one motionless particle by hand. The object stays inactive during setup, so
    // playOnAwake is already off when the system wakes. World space makes the given position the
    // place where it is drawn. Without a material the renderer keeps its default.
    ParticleSystem* OneParticle(const Vector3& at, const Color& color, float size, MaterialPtr material = nullptr) {
        SceneObject* o = SceneObject::Create("fx");
        o->SetActive(false);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = false;
        ps->main.simulationSpace = ParticleSimulationSpace::World;
        auto* r = o->AddComponent<ParticleSystemRenderer>();
        if (material) r->SetSharedMaterial(material);
        o->SetActive(true);
        Particle p;
        p.position = at;
        p.size = p.startSize = size;
        p.color = p.startColor = color;
        // Both lifetimes are equal, so the particle is at the very start of its life, with plenty
        // left for the frame drawn.
        p.remainingLifetime = p.startLifetime = 10;
        ps->SetParticles(&p, 1);
        return ps;
    }
};

TEST_F(EffectDrawTest, AnAdditiveDotGlowsAtItsCentreAndFadesToItsEdge) {
    MakeCamera();
    OneParticle(Vector3(0), Color(1, 0.5f, 0.2f, 1), 3);
    Frame();
    Color centre = Pixel(W / 2, H / 2), edge = Pixel(W / 2 + 14, H / 2), outside = Pixel(2, 2);
    EXPECT_GT(centre.r, 0.6f);
    EXPECT_GT(centre.r, centre.b);  // its own colour
    EXPECT_LT(edge.r, centre.r);    // a soft round dot, not a square
    EXPECT_LT(outside.r + outside.g + outside.b, 0.05f);
}

TEST_F(EffectDrawTest, AlphaBlendedParticlesCoverWhatIsBehind) {
    MakeCamera();
    Cube(Vector3(0, 0, 3), Color(0, 0, 1, 1));
    // Passing false asks for the alpha-blended default. With additive blending the cube's blue
    // would remain under the red and the second check would fail.
    OneParticle(Vector3(0), Color(1, 0, 0, 1), 2, ParticleSystemRenderer::DefaultMaterial(false));
    Frame();
    Color c = Pixel(W / 2, H / 2);
    EXPECT_GT(c.r, 0.8f);
    EXPECT_LT(c.b, 0.2f);
}

TEST_F(EffectDrawTest, ASkinnedMeshDrawsWhereItsBonesPutIt) {
    MakeCamera();
    // A unit quad facing the camera, every vertex on bone 0; the bone moves it right.
    SceneObject* root = SceneObject::Create("Skinned");
    SceneObject* bone = SceneObject::Create("Bone");
    bone->GetTransform()->SetParent(root->GetTransform(), false);
    auto mesh = std::make_shared<Mesh>("quad");
    mesh->SetVertices({Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 0), Vector3(-0.5f, 0.5f, 0)});
    mesh->SetNormals({Vector3(0, 0, -1), Vector3(0, 0, -1), Vector3(0, 0, -1), Vector3(0, 0, -1)});
    mesh->SetTriangles({0, 2, 1, 0, 3, 2});
    // The default weights put each vertex wholly on bone 0.
    mesh->SetBoneWeights(std::vector<BoneWeight>(4));
    // An identity bind pose means the bone sat at the mesh's origin when bound, so its later move
    // of 1.5 is the quad's whole offset.
    mesh->SetBindPoses({Matrix4(1.0f)});
    auto* skin = root->AddComponent<SkinnedMeshRenderer>();
    skin->SetSharedMesh(mesh);
    skin->SetBones({Ref<Transform>(bone->GetTransform())});
    auto material = std::make_shared<Material>("Unlit/Color");
    material->SetColor(Color(0, 1, 0, 1));
    skin->SetSharedMaterial(material);
    bone->GetTransform()->SetLocalPosition(Vector3(1.5f, 0, 0));
    Frame();
    // The moved quad spans x from 1 to 2, so the centre of the picture must be empty.
    EXPECT_LT(Pixel(W / 2, H / 2).g, 0.1f);  // not where the mesh was bound
    // At distance 5, a 60 degree view is 2 x 5 x tan(30) = 5.77 units high. The offset of 1.5 is
    // thus 0.26 of the height in pixels, counted from the centre; the height serves for x too
    // because pixels are square.
    int right = W / 2 + static_cast<int>(1.5f / (2 * 5 * std::tan(glm::radians(30.0f))) * H);
    EXPECT_GT(Pixel(right, H / 2).g, 0.8f);
}

}  // namespace
