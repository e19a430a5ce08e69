#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "support/EngineFixture.h"
#include "toolbox/physics/SoftbodyBasic.h"

using namespace hearth;
using namespace chimney;

namespace {

// An inactive object drawing `mesh` with a jelly on it, made when the object is switched on.
SoftbodyBasic* Jelly(MeshPtr mesh, const Vector3& at = Vector3(0, 5, 0)) {
    SceneObject* o = SceneObject::Create("Jelly");
    o->SetActive(false);
    o->GetTransform()->SetPosition(at);
    o->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
    o->AddComponent<MeshRenderer>();
    auto* jelly = o->AddComponent<SoftbodyBasic>();
    jelly->SetSpring(200);
    jelly->SetRadius(0.1f);
    o->SetActive(true);
    return jelly;
}

int JointCount(const SoftbodyBasic* jelly) {
    int n = 0;
    for (Transform* t : jelly->GetTransform()->Children()) n += t->GetSceneObject()->GetName().starts_with("Joint_") ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(EngineTest, ACubeJellyHasABodyPerCornerEachCarryingItsThreeVerticesAndTheMeshFollows) {
    MeshPtr shared = CreatePrimitiveMesh(PrimitiveType::Cube);
    ASSERT_EQ(shared->VertexCount(), 24);
    SoftbodyBasic* jelly = Jelly(shared);
    EXPECT_EQ(JointCount(jelly), 8);
    ASSERT_EQ(jelly->Dictionary().size(), 8u);
    EXPECT_EQ(jelly->Dictionary()[0].transform->GetSceneObject()->GetName(), "Joint_00");
    for (const auto& e : jelly->Dictionary()) {
        EXPECT_EQ(e.vertices.size(), 3u);
        EXPECT_EQ(e.joint->ConnectedBody(), jelly->Center());
        for (uint32_t i : e.vertices) EXPECT_EQ(shared->Vertices()[i], e.transform->LocalPosition());
    }
    EXPECT_NE(jelly->GetMesh(), shared);  // its own copy; the shared mesh stays as it was
    EXPECT_TRUE(jelly->GetMesh()->IsDynamic());

    // Every step the vertices are where their bodies are; a body taken away leaves its own.
    const uint64_t version = jelly->GetMesh()->Version();
    StepFrames(30);
    EXPECT_GT(jelly->GetMesh()->Version(), version);
    const auto& first = jelly->Dictionary()[0];
    EXPECT_EQ(jelly->GetMesh()->Vertices()[first.vertices[0]], first.transform->LocalPosition());
    const Vector3 last = first.transform->LocalPosition();
    DestroyImmediate(first.transform->GetSceneObject());
    StepFrames(10);
    EXPECT_EQ(jelly->GetMesh()->Vertices()[first.vertices[0]], last);
    EXPECT_EQ(shared->Vertices()[0], CreatePrimitiveMesh(PrimitiveType::Cube)->Vertices()[0]);
}

TEST_F(EngineTest, JelliesOnNoVerticesBrokenVerticesOrVeryManyBuildWhatTheyCanAndSaySo) {
    auto mesh = [](std::vector<Vector3> v, std::vector<uint32_t> t) {
        auto m = std::make_shared<Mesh>("Odd");
        m->SetVertices(std::move(v));
        m->SetTriangles(std::move(t));
        return m;
    };
    const float nan = std::nanf("");
    SoftbodyBasic* empty = Jelly(mesh({}, {}));
    EXPECT_EQ(empty->GetTransform()->ChildCount(), 0);
    SoftbodyBasic* broken = Jelly(mesh({{0, 0, 0}, {nan, 0, 0}, {1, 0, 0}}, {0, 1, 2}));
    EXPECT_EQ(JointCount(broken), 2);
    EXPECT_GE(Logs().Count(LogLevel::Warning), 2);

    // 10,000 vertices on a grid: as many bodies as a jelly may have, every vertex carried.
    std::vector<Vector3> grid;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) grid.emplace_back(static_cast<float>(i) * 0.05f, 0, static_cast<float>(j) * 0.05f);
    SoftbodyBasic* big = Jelly(mesh(grid, {0, 1, 2}));
    EXPECT_EQ(JointCount(big), SoftbodyBasic::MAX_BODIES);
    size_t carried = 0;
    for (const auto& e : big->Dictionary()) carried += e.vertices.size();
    EXPECT_EQ(carried, grid.size());
    StepFrames(5);
    for (const Vector3& v : big->GetMesh()->Vertices()) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    for (const Vector3& v : broken->GetMesh()->Vertices()) EXPECT_TRUE(std::isfinite(v.y));
}

TEST_F(EngineTest, MutualSpringsJoinEveryMatchingChildToEveryOtherOnceEachWay) {
    SceneObject* o = SceneObject::Create("Blob");
    for (const char* name : {"joint_a", "joint_b", "joint_c", "joint_d", "Other"}) {
        SceneObject* child = SceneObject::Create(name);
        child->GetTransform()->SetParent(o->GetTransform(), false);
    }
    // An old spring below is replaced.
    o->GetTransform()->GetChild(0)->GetSceneObject()->AddComponent<Rigidbody>();
    o->GetTransform()->GetChild(0)->GetSceneObject()->AddComponent<SpringJoint>();
    auto* setup = o->AddComponent<SoftbodySetup>();
    setup->Apply();
    setup->Apply();
    EXPECT_EQ(o->GetComponentsInChildren<SpringJoint>().size(), 12u);
    for (int i = 0; i < 4; ++i) {
        SceneObject* child = o->GetTransform()->GetChild(i)->GetSceneObject();
        EXPECT_NE(child->GetComponent<Rigidbody>(), nullptr);
        auto springs = child->GetComponents<SpringJoint>();
        ASSERT_EQ(springs.size(), 3u);
        for (SpringJoint* s : springs) EXPECT_NE(s->ConnectedBody(), child->GetComponent<Rigidbody>());
    }
    EXPECT_TRUE(o->GetTransform()->GetChild(4)->GetSceneObject()->GetComponents<SpringJoint>().empty());
}
TEST_F(EngineTest, AStiffJellyOfManyLightBodiesStaysInOnePieceOnTheGround) {
    // A hundred springs of 1000 on a centre of 0.05: integrated as given, the centre's step
    // is far past stable and the jelly flies apart into NaN within a second.
    SceneObject* ground = SceneObject::Create("Ground");
    ground->GetTransform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({20, 1, 20});
    SceneObject* o = SceneObject::Create("Jelly");
    o->SetActive(false);
    o->GetTransform()->SetPosition({0, 1.2f, 0});
    o->AddComponent<MeshFilter>()->SetSharedMesh(CreatePrimitiveMesh(PrimitiveType::Sphere, 12));
    auto* jelly = o->AddComponent<SoftbodyBasic>();
    jelly->SetMass(0.05f);
    jelly->SetRadius(0.05f);
    jelly->SetSpring(1000);
    jelly->SetDamper(2);
    o->SetActive(true);
    ASSERT_GT(jelly->Dictionary().size(), 80u);
    StepFrames(180);
    const Vector3 c = jelly->Center()->GetTransform()->Position();
    ASSERT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    EXPECT_NEAR(c.x, 0, 0.5f);
    EXPECT_GT(c.y, -0.2f);
    EXPECT_LT(c.y, 1.3f);
    for (const auto& e : jelly->Dictionary()) EXPECT_LT(glm::distance(e.transform->Position(), c), 2.0f);
}
