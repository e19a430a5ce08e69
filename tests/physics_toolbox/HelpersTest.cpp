#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "support/EngineFixture.h"
#include "toolbox/physics/AutoLineRenderer.h"
#include "toolbox/physics/HelperPhysic.h"
#include "toolbox/physics/MassCalculator.h"
#include "toolbox/physics/TrajectorySimulation.h"

using namespace hearth;
using namespace chimney;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// A torus of tube radius r around a ring of radius R, n × n quads on a welded grid.
MeshPtr Torus(float R, float r, int n) {
    auto mesh = std::make_shared<Mesh>("Torus");
    std::vector<Vector3> v;
    std::vector<uint32_t> idx;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float u = 2 * PI * static_cast<float>(i) / static_cast<float>(n);
            const float w = 2 * PI * static_cast<float>(j) / static_cast<float>(n);
            v.emplace_back((R + r * std::cos(w)) * std::cos(u), r * std::sin(w), (R + r * std::cos(w)) * std::sin(u));
        }
    auto at = [n](int i, int j) { return static_cast<uint32_t>(((i + n) % n) * n + (j + n) % n); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) idx.insert(idx.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    mesh->SetVertices(std::move(v));
    mesh->SetTriangles(std::move(idx));
    return mesh;
}

MeshPtr Moved(const MeshPtr& source, const Vector3& by) {
    auto mesh = std::make_shared<Mesh>(*source);
    std::vector<Vector3> v = mesh->Vertices();
    for (Vector3& p : v) p += by;
    mesh->SetVertices(std::move(v));
    return mesh;
}

SceneObject* WithMesh(const std::string& name, MeshPtr mesh) {
    SceneObject* o = SceneObject::Create(name);
    o->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
    return o;
}

}  // namespace

TEST_F(EngineTest, MeshVolumesMatchTheirFormulasWithinTheMeshesOwnError) {
    const MeshPtr cube = CreatePrimitiveMesh(PrimitiveType::Cube);
    EXPECT_TRUE(HelperPhysic::IsClosed(*cube));
    EXPECT_NEAR(HelperPhysic::VolumeOfMesh(*cube), 1, 1e-5f);
    EXPECT_NEAR(HelperPhysic::VolumeOfMesh(*Moved(cube, {40, -7, 3})), 1, 1e-4f);  // wherever it stands

    // Round shapes lie inside their formula's volume, short of it by the polygons' error:
    // a 32-gon holds n sin(2π/n) / 2π = 99.36 % of its circle.
    const float polygon = 32 * std::sin(2 * PI / 32) / (2 * PI);
    struct Case {
        const char* name;
        MeshPtr mesh;
        float formula;
        float lowest;
    };
    const Case cases[] = {
        {"sphere", CreatePrimitiveMesh(PrimitiveType::Sphere, 32), 4.0f / 3 * PI * 0.125f, polygon * polygon * 0.97f},
        {"torus", Torus(2, 0.5f, 32), 2 * PI * PI * 2 * 0.25f, polygon * polygon * 0.995f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(HelperPhysic::IsClosed(*c.mesh));
        const float ratio = HelperPhysic::VolumeOfMesh(*c.mesh) / c.formula;
        EXPECT_LT(ratio, 1.0f);
        EXPECT_GT(ratio, c.lowest);
    }
    EXPECT_NEAR(HelperPhysic::CalculateJumpVerticalSpeed(2, 9.81f), 6.264f, 0.001f);
    EXPECT_EQ(HelperPhysic::CalculateJumpVerticalSpeed(-2, 9.81f), 0);
}

TEST_F(EngineTest, MassComesFromTheScaledVolumeAndBadMeshesKeepTheMassWithALogLine) {
    SceneObject* box = WithMesh("Box", CreatePrimitiveMesh(PrimitiveType::Cube));
    box->GetTransform()->SetLocalScale(Vector3(2));
    auto* body = box->AddComponent<Rigidbody>();
    auto* calculator = box->AddComponent<MassCalculator>();
    EXPECT_EQ(calculator->CalculateMass(false), 1);
    EXPECT_NEAR(body->Mass(), 8000, 0.1f);
    // A child body counts only when asked for.
    SceneObject* child = WithMesh("Child", CreatePrimitiveMesh(PrimitiveType::Cube));
    child->GetTransform()->SetParent(box->GetTransform(), false);
    auto* childBody = child->AddComponent<Rigidbody>();
    calculator->SetGlobalScale(1);
    EXPECT_EQ(calculator->CalculateMass(true), 2);
    EXPECT_NEAR(childBody->Mass(), 8, 1e-3f);  // its world scale is 2 too

    struct Case {
        const char* name;
        std::vector<Vector3> vertices;
        std::vector<uint32_t> triangles;
        bool changes;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"no vertices", {}, {}, false},
        {"NaN corners", {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, false},
        {"open (one triangle off the origin)", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        auto mesh = std::make_shared<Mesh>("Broken");
        mesh->SetVertices(c.vertices);
        mesh->SetTriangles(c.triangles);
        SceneObject* o = WithMesh("Broken", mesh);
        auto* b = o->AddComponent<Rigidbody>();
        b->SetMass(3);
        EXPECT_EQ(HelperPhysic::CalculateMass(*b, 1, 1000), c.changes);
        EXPECT_TRUE(std::isfinite(b->Mass()));
        if (!c.changes) {
            EXPECT_EQ(b->Mass(), 3);
        }
        EXPECT_GE(Logs().Count(LogLevel::Warning), 1);
    }
}

TEST_F(EngineTest, BoundsAroundCollidersAndALineOfSightFromTheCamera) {
    auto box = [](Vector3 at) {
        SceneObject* o = SceneObject::Create("Box");
        o->GetTransform()->SetPosition(at);
        return o->AddComponent<BoxCollider>();
    };
    const Bounds b = HelperPhysic::CalculateBounds(std::vector<Collider*>{box({0, 0, 0}), box({4, 2, 0})});
    EXPECT_NEAR(glm::distance(b.Min(), Vector3(-0.5f)), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(b.Max(), Vector3(4.5f, 2.5f, 0.5f)), 0, 1e-4f);
    EXPECT_EQ(HelperPhysic::CalculateBounds(std::vector<Collider*>{}).Size(), Vector3(0));
}

namespace {

class TrajectoryTest : public EngineTest {
protected:
    static constexpr float G = 9.81f;
    TrajectorySimulation* Preview(bool bounce, TrajectorySimulation::EType type = TrajectorySimulation::EType::Point) {
        auto* t = SceneObject::Create("Preview")->AddComponent<TrajectorySimulation>();
        t->SetAllowBouncing(bounce);
        t->SetType(type);
        t->SetSegmentScale(0.5f);
        t->SetRadius(0.1f);
        t->SetSegmentCount(40);
        return t;
    }
    static Collider* Wall(Vector3 at, Vector3 size) {
        SceneObject* o = SceneObject::Create("Wall");
        o->GetTransform()->SetPosition(at);
        auto* c = o->AddComponent<BoxCollider>();
        c->SetSize(size);
        return c;
    }
    // The height of the free flight from the origin at speed 10 along 45 degrees.
    static float Parabola(float x) { return x - G * x * x / 100; }
};

}  // namespace

TEST_F(TrajectoryTest, AFreeFlightLiesOnItsParabolaForEveryForceMode) {
    const Vector3 forward = glm::normalize(Vector3(1, 1, 0));
    const float dt = Time::FixedDeltaTime();
    struct Case {
        ForceMode mode;
        float force, mass;
    };
    // Each gives a launch speed of 10.
    const Case cases[] = {{ForceMode::VelocityChange, 10, 1}, {ForceMode::Impulse, 20, 2},
                          {ForceMode::Acceleration, 10 / dt, 1}, {ForceMode::Force, 30 / dt, 3}};
    TrajectorySimulation* t = Preview(false);
    for (const Case& c : cases) {
        t->Simulate(Vector3(0), forward * 3.0f, c.force, c.mass, c.mode);
        ASSERT_EQ(t->Segments().size(), 40u);
        for (const Vector3& p : t->Segments()) EXPECT_NEAR(p.y, Parabola(p.x), 2e-3f);
        EXPECT_NEAR(glm::distance(t->Segments()[1], t->Segments()[0]), 0.5f, 0.03f);
        EXPECT_EQ(t->HitCollider(), nullptr);
    }
    EXPECT_EQ(t->Line()->PositionCount(), 40);
}

TEST_F(TrajectoryTest, AWallStopsTheLineAndIsReportedOnceAndABounceMirrorsTheFlight) {
    Collider* wall = Wall({5.5f, 0, 0}, {1, 40, 4});  // its face at x = 5
    Step();
    int raised = 0;
    Collider* reported = nullptr;
    const uint64_t key = TrajectorySimulation::OnHitColliderChanged().AddCallable([&](Collider* c) {
        ++raised;
        reported = c;
    });
    TrajectorySimulation* stop = Preview(false);
    const Vector3 forward = glm::normalize(Vector3(1, 1, 0));
    stop->Simulate(Vector3(0), forward, 10, 1, ForceMode::VelocityChange);
    stop->Simulate(Vector3(0), forward, 10, 1, ForceMode::VelocityChange);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(reported, wall);
    EXPECT_NEAR(stop->Segments().back().x, 5, 1e-3f);
    EXPECT_NEAR(stop->Segments().back().y, Parabola(5), 0.02f);

    // Bouncing: beyond the wall the flight runs on as the mirror image of the free one.
    for (auto type : {TrajectorySimulation::EType::Point, TrajectorySimulation::EType::Sphere}) {
        TrajectorySimulation* bounce = Preview(true, type);
        bounce->Simulate(Vector3(0), forward, 10, 1, ForceMode::VelocityChange);
        EXPECT_EQ(bounce->HitCollider(), wall);
        const float face = type == TrajectorySimulation::EType::Sphere ? 5 - 0.1f : 5;  // the sphere's centre stops short
        const auto& points = bounce->Segments();
        size_t hitAt = 0;
        while (hitAt < points.size() && points[hitAt].x < face - 1e-3f) ++hitAt;
        ASSERT_LT(hitAt, points.size());
        int mirrored = 0;
        for (size_t i = hitAt; i < points.size(); ++i) {
            const Vector3& p = points[i];
            EXPECT_LE(p.x, face + 1e-3f);
            EXPECT_NEAR(p.y, Parabola(2 * face - p.x), 0.02f) << i;
            ++mirrored;
        }
        EXPECT_GT(mirrored, 3);
    }
    const int before = raised;
    stop->ResetAll();
    EXPECT_FALSE(stop->Line()->IsEnabled());
    EXPECT_TRUE(stop->Segments().empty());
    EXPECT_EQ(stop->HitCollider(), nullptr);
    EXPECT_EQ(raised, before);  // forgetting the obstacle raises nothing
    TrajectorySimulation::OnHitColliderChanged().RemoveKey(key);
}

TEST_F(TrajectoryTest, NoForceANaNDirectionOrNoMassShowTheStartPointAlone) {
    TrajectorySimulation* t = Preview(true);
    const float nan = std::nanf("");
    t->Simulate(Vector3(1, 2, 3), Vector3(1, 0, 0), 0, 1, ForceMode::Impulse);
    for (const Vector3& p : t->Segments()) EXPECT_EQ(p, Vector3(1, 2, 3));
    struct Case {
        Vector3 forward;
        float force, mass;
    };
    const Case cases[] = {{{nan, 0, 0}, 10, 1}, {{1, 0, 0}, nan, 1}, {{1, 0, 0}, 10, 0}, {{1, 0, 0}, 10, -1}, {{0, 0, 0}, 10, 1}};
    for (const Case& c : cases) {
        t->Simulate(Vector3(1, 2, 3), c.forward, c.force, c.mass, ForceMode::Impulse);
        ASSERT_FALSE(t->Segments().empty());
        for (const Vector3& p : t->Segments()) EXPECT_EQ(p, Vector3(1, 2, 3));
    }
}

TEST_F(EngineTest, LinesFollowTheirNodesAndARayToWhatItMeets) {
    SceneObject* rope = SceneObject::Create("Rope");
    for (int i = 0; i < 3; ++i) {
        SceneObject* node = SceneObject::Create("Node");
        node->GetTransform()->SetParent(rope->GetTransform(), false);
        node->GetTransform()->SetLocalPosition({static_cast<float>(i), 0, 0});
    }
    auto* line = rope->AddComponent<AutoLineRenderer>();
    line->GetChilds();
    rope->GetTransform()->GetChild(2)->SetLocalPosition({5, 5, 0});
    Step();
    EXPECT_EQ(line->Line()->GetPosition(2), Vector3(5, 5, 0));
    DestroyImmediate(rope->GetTransform()->GetChild(1)->GetSceneObject());
    Step();
    EXPECT_EQ(line->Line()->GetPosition(1), Vector3(1, 0, 0));  // a destroyed node keeps its last point

    SceneObject* target = SceneObject::Create("Target");
    target->GetTransform()->SetPosition({0, 0, 10});
    target->AddComponent<BoxCollider>();
    SceneObject* eye = SceneObject::Create("Eye");
    eye->GetTransform()->SetPosition({0, 0, 0});
    auto* ray = eye->AddComponent<AutoLineRendererRaycast>();
    Step();
    EXPECT_TRUE(ray->IsHit);
    EXPECT_NEAR(ray->Line()->GetPosition(1).z, 9.5f, 1e-3f);
    eye->GetTransform()->SetEulerAngles({0, 90, 0});
    Step();
    EXPECT_FALSE(ray->IsHit);
    EXPECT_EQ(ray->Line()->GetPosition(1), Vector3(0, 0, 100));
}
