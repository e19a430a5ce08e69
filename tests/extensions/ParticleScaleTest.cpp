#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "support/EngineFixture.h"
#include "toolbox/ext/graphics/RendererExtension.h"

using namespace chimney;
using hearth::ParticleSystem;
using hearth::SceneObject;
using hearth::Vector3;

namespace {

// A burst with a trail two units above it, under a plain holder object, and a second system
// beside the burst on the same object (not a child of it).
class ParticleScaleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = SceneObject::Create("Burst");
        burst = root->AddComponent<ParticleSystem>();
        burst->main.startSize = 0.5f;
        burst->main.startSpeed = hearth::MinMaxCurve::Between(2, 4);
        burst->main.gravityModifier = 1.0f;
        burst->shape.radius = 1.5f;
        burst->shape.position = Vector3(0, 1, 0);
        burst->velocityOverLifetime.y = 3.0f;
        burst->limitVelocityOverLifetime.limit = 6.0f;
        burst->forceOverLifetime.x = -2.0f;
        holder = SceneObject::Create("Holder");
        holder->GetTransform()->SetParent(root->GetTransform(), false);
        holder->GetTransform()->SetLocalPosition(Vector3(0, 2, 0));
        SceneObject* trailObject = SceneObject::Create("Trail");
        trailObject->GetTransform()->SetParent(holder->GetTransform(), false);
        trailObject->GetTransform()->SetLocalPosition(Vector3(1, 0, 0));
        trail = trailObject->AddComponent<ParticleSystem>();
        trail->main.startSize = 0.2f;
        trail->main.scalingMode = hearth::ParticleScalingMode::Hierarchy;
        sibling = root->AddComponent<ParticleSystem>();
        sibling->main.startSize = 1.0f;
    }
    SceneObject* root = nullptr;
    SceneObject* holder = nullptr;
    ParticleSystem* burst = nullptr;
    ParticleSystem* trail = nullptr;
    ParticleSystem* sibling = nullptr;
};

TEST_F(ParticleScaleTest, ScaleGrowsEveryModuleTheOptionNamesAndTheChildrenWithTheirPlaces) {
    ParticleExtension::Scale(*burst, 2.0f);
    EXPECT_FLOAT_EQ(burst->main.startSize.constantMax, 1.0f);
    EXPECT_FLOAT_EQ(burst->main.startSpeed.constantMin, 4.0f);
    EXPECT_FLOAT_EQ(burst->main.startSpeed.constantMax, 8.0f);
    EXPECT_FLOAT_EQ(burst->main.gravityModifier.constantMax, 2.0f);
    EXPECT_FLOAT_EQ(burst->shape.radius, 3.0f);
    EXPECT_EQ(burst->shape.position, Vector3(0, 2, 0));
    EXPECT_FLOAT_EQ(burst->velocityOverLifetime.y.constantMax, 6.0f);
    EXPECT_FLOAT_EQ(burst->limitVelocityOverLifetime.limit.constantMax, 12.0f);
    EXPECT_FLOAT_EQ(burst->forceOverLifetime.x.constantMax, -4.0f);
    EXPECT_FLOAT_EQ(trail->main.startSize.constantMax, 0.4f) << "a system two levels down";
    EXPECT_EQ(trail->GetTransform()->Position(), Vector3(2, 4, 0)) << "the trail keeps its place in the bigger effect";
    EXPECT_EQ(root->GetTransform()->LocalScale(), Vector3(1)) << "no transform is scaled";
    EXPECT_FLOAT_EQ(sibling->main.startSize.constantMax, 1.0f) << "a system beside it is its own";

    // Without children and with only the shape: the trail and the other modules stay.
    ParticleExtension::Scale(*burst, 0.5f, false, ParticleScalerOption(true, false, false, false));
    EXPECT_FLOAT_EQ(burst->shape.radius, 1.5f);
    EXPECT_FLOAT_EQ(burst->main.startSize.constantMax, 0.5f) << "sizes always scale";
    EXPECT_FLOAT_EQ(burst->velocityOverLifetime.y.constantMax, 6.0f);
    EXPECT_FLOAT_EQ(burst->limitVelocityOverLifetime.limit.constantMax, 12.0f);
    EXPECT_FLOAT_EQ(burst->forceOverLifetime.x.constantMax, -4.0f);
    EXPECT_FLOAT_EQ(trail->main.startSize.constantMax, 0.4f);
    EXPECT_EQ(trail->GetTransform()->Position(), Vector3(2, 4, 0));
}

TEST_F(ParticleScaleTest, ScaleByTransformScalesTheObjectsAndGravityInLocalMode) {
    ParticleExtension::ScaleByTransform(*burst, 3.0f);
    EXPECT_EQ(root->GetTransform()->LocalScale(), Vector3(3));
    EXPECT_EQ(trail->GetTransform()->LocalScale(), Vector3(3)) << "the child system's own object";
    EXPECT_EQ(holder->GetTransform()->LocalScale(), Vector3(1)) << "an object without a system stays";
    EXPECT_EQ(trail->main.scalingMode, hearth::ParticleScalingMode::Local);
    EXPECT_FLOAT_EQ(burst->main.gravityModifier.constantMax, 3.0f);
    EXPECT_FLOAT_EQ(burst->main.startSize.constantMax, 0.5f) << "sizes come from the scale";

    ParticleExtension::ScaleByTransform(*burst, 0.5f, false);
    EXPECT_EQ(root->GetTransform()->LocalScale(), Vector3(1.5f));
    EXPECT_EQ(trail->GetTransform()->LocalScale(), Vector3(3));
}

TEST_F(ParticleScaleTest, AScaleThatIsNotAPositiveNumberChangesNothing) {
    for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ParticleExtension::Scale(*burst, bad);
        ParticleExtension::ScaleByTransform(*burst, bad);
        EXPECT_FLOAT_EQ(burst->main.startSize.constantMax, 0.5f) << bad;
        EXPECT_FLOAT_EQ(burst->main.gravityModifier.constantMax, 1.0f) << bad;
        EXPECT_EQ(root->GetTransform()->LocalScale(), Vector3(1)) << bad;
        EXPECT_EQ(trail->GetTransform()->Position(), Vector3(1, 2, 0)) << bad;
    }
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Warning,
                                "ParticleExtension.Scale: the scale 0 is not a positive number; the effect keeps its size"));
}

TEST_F(ParticleScaleTest, SmoothStopCutsLongLivesAndStopsEmitting) {
    burst->main.startLifetime = 5.0f;
    burst->emission.rateOverTime = 50.0f;
    burst->Play();
    StepFrames(10);
    ASSERT_GT(burst->ParticleCount(), 0);
    ParticleExtension::SmoothStop(*burst, 0.5f);
    for (int i = 0; i < burst->ParticleCount(); ++i) EXPECT_LE(burst->RemainingLifetimes()[i], 0.5f);
    StepFrames(40);
    EXPECT_EQ(burst->ParticleCount(), 0) << "all gone after the half second, none emitted since";
}

}  // namespace
