// Navigation: a bake of a flat terrain, paths around carving obstacles and not-walkable
// volumes, agents that walk, stop and say why, and the bake on its worker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/nav/NavMesh.h"
#include "engine/terrain/Terrain.h"
#include "support/EngineFixture.h"

using namespace hearth;

class NavMeshTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto data = std::make_shared<TerrainData>();
        data->SetHeightmapResolution(65);
        data->SetSize({40, 10, 40});
        CreateTerrainObject("Ground", data);
        settings.cellSize = 0.25f;
        settings.tileSize = 48;
    }
    void Bake() {
        NavigationSystem::Get().RequestBake(NavMesh::CollectSources(settings));
        NavigationSystem::Get().FinishBake();
        ASSERT_TRUE(NavMesh::IsReady());
    }
    // The path's length along its corners.
    static float Length(const NavMeshPath& p) {
        float d = 0;
        for (size_t i = 1; i < p.corners.size(); ++i) d += glm::distance(p.corners[i - 1], p.corners[i]);
        return d;
    }
    NavMeshObstacle* Wall(Vector3 at, Vector3 size) {
        SceneObject* o = SceneObject::Create("Wall");
        o->GetTransform()->SetPosition(at);
        auto* ob = o->AddComponent<NavMeshObstacle>();
        ob->SetShape(NavMeshObstacle::Shape::Box);
        ob->SetSize(size);
        ob->SetCarving(true);
        return ob;
    }
    NavMeshBuildSettings settings;
};

TEST_F(NavMeshTest, PathsGoStraightOnOpenGroundAndAroundWallsAndVolumes) {
    Bake();
    NavMeshPath open;
    ASSERT_TRUE(NavMesh::CalculatePath({5, 0, 20}, {35, 0, 20}, open));
    EXPECT_NEAR(Length(open), 30, 0.5f);
    // A wall baked in (it carves from the start) and one added later both turn the path.
    Wall({20, 0, 16}, {1, 3, 18});
    Bake();
    NavMeshPath around;
    ASSERT_TRUE(NavMesh::CalculatePath({5, 0, 20}, {35, 0, 20}, around));
    EXPECT_GT(Length(around), 31);  // round the wall's end, 5.5 to the side
    for (const Vector3& c : around.corners) EXPECT_FALSE(c.x > 19 && c.x < 21 && c.z > 7.5f && c.z < 24.5f) << c.x << "," << c.z;
    // A not-walkable volume cuts a strip at the next bake.
    SceneObject* v = SceneObject::Create("Pond");
    v->GetTransform()->SetPosition({30, 0, 20});
    v->AddComponent<NavMeshModifierVolume>()->SetSize({4, 6, 4});
    Bake();
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({30, 0, 20}, hit, 0.5f));
    EXPECT_TRUE(NavMesh::SamplePosition({25, 0, 20}, hit, 0.5f));
}

TEST_F(NavMeshTest, ObstaclesCarveWhenStillAndStopWhileMoving) {
    Bake();
    NavMeshObstacle* wall = Wall({20, 0, 20}, {2, 3, 2});
    Step();
    for (int i = 0; i < 30 && !NavigationSystem::Get().CarvingUpToDate(); ++i) Step();
    EXPECT_TRUE(wall->IsCarvingNow());
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({20, 0, 20}, hit, 0.3f));
    // Moving: the cut follows only once it stands still again.
    for (int i = 0; i < 5; ++i) {
        wall->GetTransform()->SetPosition({20.0f + static_cast<float>(i + 1), 0, 20});
        Step(0.05f);
    }
    EXPECT_FALSE(wall->IsCarvingNow());
    StepFrames(40, 0.05f);
    EXPECT_TRUE(wall->IsCarvingNow());
    EXPECT_TRUE(NavMesh::SamplePosition({20, 0, 20}, hit, 0.3f));
    EXPECT_FALSE(NavMesh::SamplePosition({25, 0, 20}, hit, 0.3f));
    // Added and removed in the same frame: nothing is left behind.
    NavMeshObstacle* brief = Wall({10, 0, 10}, {2, 3, 2});
    DestroyImmediate(brief->GetSceneObject());
    StepFrames(10);
    EXPECT_TRUE(NavMesh::SamplePosition({10, 0, 10}, hit, 0.3f));
}

TEST_F(NavMeshTest, AgentsWalkToTheirDestinationOrStopAndSaySo) {
    Bake();
    SceneObject* deer = SceneObject::Create("Reindeer");
    deer->GetTransform()->SetPosition({5, 0, 5});
    auto* agent = deer->AddComponent<NavMeshAgent>();
    agent->Speed = 5;
    ASSERT_TRUE(agent->SetDestination({30, 0, 30}));
    EXPECT_TRUE(agent->HasPath());
    StepFrames(600);
    auto flat = [](Vector3 v) { return Vector3(v.x, 0, v.z); };
    EXPECT_LT(glm::distance(flat(deer->GetTransform()->Position()), Vector3(30, 0, 30)), 0.3f);
    EXPECT_TRUE(agent->IsStopped());
    // Off the mesh: false, a warning naming the agent, and it stays.
    EXPECT_FALSE(agent->SetDestination({300, 0, 30}));
    EXPECT_EQ(agent->LastFailure(), "the destination is off the navigation mesh");
    EXPECT_EQ(Logs().Texts(LogLevel::Warning).back(), "NavMeshAgent 'Reindeer': the destination is off the navigation mesh; it stops");
    const Vector3 before = deer->GetTransform()->Position();
    StepFrames(30);
    EXPECT_LT(glm::distance(deer->GetTransform()->Position(), before), 0.05f);
    // Walled in: unreachable.
    Wall({10, 0, 20}, {20.5f, 3, 0.6f});
    Wall({10, 0, 10}, {20.5f, 3, 0.6f}) ;
    Wall({20, 0, 15}, {0.6f, 3, 10.5f});
    Wall({0, 0, 15}, {0.6f, 3, 10.5f});
    StepFrames(60);
    ASSERT_TRUE(NavigationSystem::Get().CarvingUpToDate());
    EXPECT_FALSE(agent->SetDestination({10, 0, 15}));
    EXPECT_EQ(agent->PathStatus(), NavMeshPathStatus::PathPartial);
    EXPECT_EQ(agent->LastFailure(), "the destination cannot be reached");
}

TEST_F(NavMeshTest, ABakeRequestedWhileOneRunsFollowsItAndAgentsWaitForTheMesh) {
    SceneObject* deer = SceneObject::Create("Reindeer");
    deer->GetTransform()->SetPosition({5, 0, 5});
    auto* agent = deer->AddComponent<NavMeshAgent>();
    EXPECT_TRUE(agent->SetDestination({10, 0, 5}));  // no mesh yet: waits
    EXPECT_TRUE(agent->PathPending());
    auto& nav = NavigationSystem::Get();
    nav.RequestBake(NavMesh::CollectSources(settings));
    Wall({20, 0, 20}, {2, 3, 2});
    nav.RequestBake(NavMesh::CollectSources(settings));  // queued behind the first
    EXPECT_TRUE(nav.IsBaking());
    // Frames go on while the worker bakes (real time passes between them).
    for (int i = 0; i < 5000 && (nav.IsBaking() || nav.Version() < 2); ++i) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(nav.Version(), 2u);
    EXPECT_FALSE(nav.IsBaking());
    EXPECT_TRUE(agent->HasPath() || agent->IsStopped());
    StepFrames(300);
    const Vector3 p = deer->GetTransform()->Position();
    EXPECT_LT(glm::distance(Vector3(p.x, 0, p.z), Vector3(10, 0, 5)), 0.3f);
}

TEST_F(NavMeshTest, NothingToBakeIsAnErrorAndNoMesh) {
    NavMeshBuildInput empty;
    EXPECT_EQ(BakeNavMesh(empty), nullptr);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
}
