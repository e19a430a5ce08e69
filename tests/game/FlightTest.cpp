// A thrown gift's flight against the arc the player saw, and where a gift that misses ends up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/ObjectPool.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"
#include "game/GameFixture.h"
#include "game/House.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "game/TouchChecker.h"

namespace chimney::testing {
namespace {

float DistanceToSegment(const hearth::Vector3& p, const hearth::Vector3& a, const hearth::Vector3& b) {
    const hearth::Vector3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

// The sleigh team as the street has it: the reindeer pulls, Santa rides with his hand above it,
// the arc is 44 segments of 2 units ending on roofs and snow, the street's gravity; gifts are
// boxes of mass 1 with a solid body and a trigger around it.
class FlightTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        hearth::Physics::SetGravity({0, -14.0f, 0});
        hearth::Physics::IgnoreLayerCollision(GameDefine::LAYER_GIFT(), GameDefine::LAYER_GIFT());

        hearth::SceneObject* giftTemplate = hearth::SceneObject::CreateTemplate("Gift");
        giftTemplate->SetLayer(GameDefine::LAYER_GIFT());
        giftTemplate->AddComponent<hearth::Rigidbody>()->SetMass(Gift::MASS);
        auto* trigger = giftTemplate->AddComponent<hearth::BoxCollider>();
        trigger->SetSize({0.8f, 0.8f, 0.8f});
        trigger->SetTrigger(true);
        giftTemplate->AddComponent<hearth::BoxCollider>()->SetSize({0.7f, 0.7f, 0.7f});
        Gift* gift = giftTemplate->AddComponent<Gift>();

        team = hearth::SceneObject::Create("Team");
        team->GetTransform()->SetPosition({-40, 0, 0});
        reindeer = team->AddComponent<Reindeer>();
        hearth::SceneObject* santaObject = hearth::SceneObject::Create("Santa");
        santaObject->GetTransform()->SetParent(team->GetTransform(), false);
        santaObject->GetTransform()->SetLocalPosition({-1.2f, 1.7f, 0});
        hearth::SceneObject* hand = hearth::SceneObject::Create("Hand");
        hand->GetTransform()->SetParent(santaObject->GetTransform(), false);
        hand->GetTransform()->SetLocalPosition({0.6f, 1.4f, 0});
        auto* checker = santaObject->AddComponent<TouchChecker>();
        hearth::SceneObject* arcObject = hearth::SceneObject::Create("Arc");
        line = arcObject->AddComponent<hearth::LineRenderer>();
        arc = arcObject->AddComponent<TrajectorySimulationSimple>();
        arc->SetSegments(44, 2.0f);
        arc->SetStopLayers((1u << GameDefine::LAYER_HOUSE()) | (1u << GameDefine::LAYER_GROUND()), 0.35f);
        santa = santaObject->AddComponent<SantaClaus>();
        santa->SetTouchChecker(checker);
        santa->AddGiftPrefab(gift);
        santa->SetGiftContainer(hand);
        santa->SetTrajectory(arc);

        // The snow: one long slab whose top is at y = -20.
        hearth::SceneObject* ground = hearth::SceneObject::Create("Snow");
        ground->SetLayer(GameDefine::LAYER_GROUND());
        ground->GetTransform()->SetPosition({500, -21, 0});
        ground->AddComponent<hearth::BoxCollider>()->SetSize({2000, 2, 40});

        reindeer->Init();
        santa->Init();
    }

    // A solid roof block whose top is at `top`, from x0 to x1, with a chimney trigger on it.
    House* RoofWithChimney(float x0, float x1, float top, float chimneyX) {
        hearth::SceneObject* root = hearth::SceneObject::Create("House");
        House* house = root->AddComponent<House>();
        hearth::SceneObject* block = hearth::SceneObject::Create("Roof");
        block->SetLayer(GameDefine::LAYER_HOUSE());
        block->GetTransform()->SetParent(root->GetTransform(), false);
        block->GetTransform()->SetPosition({(x0 + x1) / 2, (top - 20) / 2, 0});
        block->AddComponent<hearth::BoxCollider>()->SetSize({x1 - x0, top + 20, 7});
        hearth::SceneObject* chimney = hearth::SceneObject::Create("Chimney");
        chimney->SetLayer(GameDefine::LAYER_HOUSE());
        chimney->SetTag(std::string(GameDefine::TAG_CHIMNEY));
        chimney->GetTransform()->SetParent(root->GetTransform(), false);
        chimney->GetTransform()->SetPosition({chimneyX, top + 1.9f, 0});
        auto* box = chimney->AddComponent<hearth::BoxCollider>();
        box->SetSize({1.4f, 0.9f, 1.4f});
        box->SetTrigger(true);
        house->AddChimney(chimney);
        house->Init();
        return house;
    }

    // Holds the finger for `holdSteps` physics steps, then lifts it; answers the gift thrown
    // and the arc drawn at the last step before the release.
    Gift* HoldAndRelease(int holdSteps, std::vector<hearth::Vector3>& drawn) {
        auto& input = hearth::ScriptedInput::Install();
        input.Press({100, 100});
        for (int i = 0; i < holdSteps; ++i) {
            FixedSteps(1);
            drawn.assign(line->Positions().begin(), line->Positions().end());
        }
        Gift* gift = santa->GiftInHand();
        input.Release();
        FixedSteps(1);
        return gift;
    }

    // The gift's places, one per physics step from the throw until it is back in its pool
    // or `seconds` have passed.
    // The release point comes first: the throw's own step has already moved the gift by one
    // step of its velocity.
    std::vector<hearth::Vector3> Follow(Gift* gift, float seconds) {
        const hearth::Vector3 first = gift->GetTransform()->Position();
        std::vector<hearth::Vector3> path{first - gift->Body()->Velocity() * hearth::Time::FixedDeltaTime(), first};
        const int steps = static_cast<int>(seconds / hearth::Time::FixedDeltaTime());
        for (int i = 0; i < steps && gift->GetSceneObject()->IsActiveInHierarchy(); ++i) {
            FixedSteps(1);
            path.push_back(gift->GetTransform()->Position());
        }
        return path;
    }

    hearth::SceneObject* team = nullptr;
    Reindeer* reindeer = nullptr;
    SantaClaus* santa = nullptr;
    TrajectorySimulationSimple* arc = nullptr;
    hearth::LineRenderer* line = nullptr;
};

TEST_F(FlightTest, TheGiftPassesEveryPointOfTheArcDrawnWhenTheFingerLifted) {
    Play();
    float worst = 0;
    for (int i = 0; i < 20; ++i) {
        // Faster and faster sleighs (the maximum never drops below the speed reached), held
        // for different lengths, so some throws leave while the sleigh still accelerates.
        const float speed = 4.0f + 0.5f * static_cast<float>(i);
        reindeer->SetMaxSpeed(speed);
        SCOPED_TRACE("throw " + std::to_string(i) + " at sleigh speed " + std::to_string(reindeer->CurrentSpeed()));
        std::vector<hearth::Vector3> drawn;
        Gift* gift = HoldAndRelease(5 + (i * 7) % 40, drawn);
        ASSERT_NE(gift, nullptr);
        ASSERT_GE(drawn.size(), 10u);
        const std::vector<hearth::Vector3> path = Follow(gift, 4.5f);
        EXPECT_NEAR(drawn.back().y, -19.65f, 0.02f) << "the arc ends where the gift meets the snow";
        for (size_t p = 0; p < drawn.size(); ++p) {
            float nearest = std::numeric_limits<float>::max();
            for (size_t k = 1; k < path.size(); ++k) nearest = std::min(nearest, DistanceToSegment(drawn[p], path[k - 1], path[k]));
            worst = std::max(worst, nearest);
            EXPECT_LT(nearest, 0.1f) << "drawn point " << p << " of " << drawn.size() << " at " << drawn[p].x << ", " << drawn[p].y;
        }
        // Santa is ready again before the next throw.
        FixedSteps(30);
    }
    RecordProperty("worst_distance", std::to_string(worst));
}

// A gift that misses the chimney comes down on the roof beside it: it stays there a moment
// without serving the house, then goes back to its pool; one that falls short lies in the snow.
TEST_F(FlightTest, AMissLandsOnTheRoofOrInTheSnowServesNothingAndGoesBackToItsPool) {
    Play();
    reindeer->SetMaxSpeed(6);
    FixedSteps(100);  // up to speed
    std::vector<hearth::Vector3> drawn;
    std::vector<hearth::Vector3> probe;
    // Where a throw now comes down: the arc, read at the roof's height.
    auto& input = hearth::ScriptedInput::Install();
    input.Press({100, 100});
    FixedSteps(2);
    probe.assign(line->Positions().begin(), line->Positions().end());
    input.Release();
    FixedSteps(60);
    float landX = 0;
    for (size_t p = 1; p < probe.size(); ++p)
        if (probe[p].y <= -14.0f && probe[p - 1].y > -14.0f) landX = probe[p].x + 62 * 0.02f * 6;  // a throw 62 steps later, at 6 a second
    ASSERT_NE(landX, 0.0f);
    // A wide roof under where the next throw comes down, its chimney 5 units further on.
    House* house = RoofWithChimney(landX - 8, landX + 12, -14.0f, landX + 5);
    int served = 0;
    House::OnReceiveGift.AddCallable([&](House*) { ++served; });

    Gift* gift = HoldAndRelease(2, drawn);
    ASSERT_NE(gift, nullptr);
    const std::vector<hearth::Vector3> path = Follow(gift, 4.4f);
    ASSERT_TRUE(gift->GetSceneObject()->IsActiveInHierarchy()) << "it stays a moment where it came down";
    EXPECT_NEAR(path.back().y, -14.0f + 0.35f, 0.1f) << "on the roof, not through it";
    EXPECT_NEAR(drawn.back().y, -14.0f + 0.35f, 0.05f) << "the arc ended on the roof as well";
    EXPECT_NEAR(path.back().x, drawn.back().x, 0.5f);
    EXPECT_EQ(served, 0);
    EXPECT_FALSE(house->IsReceiveGift()) << "a roof beside the chimney does not count";
    EXPECT_TRUE(gift->IsLanded());
    // It came down about 3.7 s after the throw: a second on the roof, well before its 5 s.
    Follow(gift, 0.45f);
    EXPECT_FALSE(gift->GetSceneObject()->IsActiveInHierarchy()) << "back to its pool a second after it landed";
}

}  // namespace
}  // namespace chimney::testing
