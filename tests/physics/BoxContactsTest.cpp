// Box against box goes through the contact cache (engine/physics/BoxBoxCache.h): resting
// boxes keep their points, boxes apart skip the test until they have moved across the gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PhysicsFixture.h"
#include "engine/physics/BoxBoxCache.h"

using namespace physics_test;

TEST_F(PhysicsTest, StackedBoxesRestOnTheirCachedContactsAndFallAsleep) {
    Ground();
    std::vector<SceneObject*> stack;
    for (int i = 0; i < 4; ++i) stack.push_back(Box("Crate", {0, 0.52f + 1.02f * static_cast<float>(i), 0}, {1, 1, 1}, true));
    Steps(12);  // landed; settling until it sleeps at about step 30
    const long long full = BoxBoxCache::FullTests(), cached = BoxBoxCache::CachedSteps();
    Steps(15);
    EXPECT_GT(BoxBoxCache::CachedSteps() - cached, 5 * (BoxBoxCache::FullTests() - full));
    Steps(100);
    for (size_t i = 0; i < stack.size(); ++i) {
        const Vector3 p = stack[i]->GetTransform()->Position();
        EXPECT_NEAR(p.y, 0.5f + static_cast<float>(i), 0.03f) << "crate " << i;
        EXPECT_NEAR(p.x, 0, 0.01f) << "crate " << i;
        EXPECT_NEAR(p.z, 0, 0.01f) << "crate " << i;
        EXPECT_TRUE(stack[i]->GetComponent<Rigidbody>()->IsSleeping()) << "crate " << i;
    }
}

// A box slides along the ground into one at rest, turned by a few angles: the pair is apart
// (and skipped) until the moving box has crossed the gap, then they meet and the resting one
// is pushed away.
TEST_F(PhysicsTest, ABoxSlidingIntoAnotherMeetsItWhereTheGapCloses) {
    for (float degrees : {0.0f, 30.0f, 45.0f}) {
        SCOPED_TRACE(degrees);
        Ground();
        SceneObject* still = Box("Still", {0, 0.5f, 0}, {1, 1, 1}, true);
        still->GetTransform()->SetRotation(Euler(0, degrees, 0));
        auto* recorder = still->AddComponent<Recorder>();
        SceneObject* slider = Box("Slider", {-4, 0.5f, 0}, {1, 1, 1}, true);
        Steps(5);  // both resting on the ground
        const int64_t launched = Time::FixedStepCount();
        slider->GetComponent<Rigidbody>()->AddForce({8, 0, 0}, ForceMode::VelocityChange);
        auto met = [&] { return std::count(recorder->entered.begin(), recorder->entered.end(), "Slider") > 0; };
        float closest = 10;
        int64_t metAt = -1;
        for (int i = 0; i < 60 && !met(); ++i) {
            Steps(1);
            closest = std::min(closest, still->GetTransform()->Position().x - slider->GetTransform()->Position().x);
            if (met()) metAt = Time::FixedStepCount();
        }
        ASSERT_TRUE(met());
        // The faces meet when the centres are 1 apart (the turned box reaches further).
        const float reach = 0.5f + 0.5f * (std::cos(glm::radians(degrees)) + std::sin(glm::radians(degrees)));
        // Sliding against friction 0.6: v^2 = v0^2 - 2 mu g d over the gap d.
        const float gap = 4 - reach, mu = 0.6f, g = 9.81f;
        const float v = std::sqrt(64 - 2 * mu * g * gap);
        const float expected = (8 - v) / (mu * g) / STEP;
        EXPECT_NEAR(static_cast<float>(metAt - launched), expected, 2.5f);
        EXPECT_GT(closest, reach - 8 * STEP * 1.5f);  // met before passing into it
        Steps(30);
        EXPECT_GT(still->GetTransform()->Position().x, 0.2f);
        Restart();
    }
}
