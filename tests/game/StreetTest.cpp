// Houses and the street: placement ahead, LimitCount, gaps, the miss judgement, removal of
// served houses, revive; the ground strip; the director's scoring.
#include <gtest/gtest.h>

#include "core/ObjectPool.h"
#include "game/GameFixture.h"
#include "game/GroundGenerators.h"
#include "game/House.h"
#include "game/MainGameManager.h"
#include "game/Reindeer.h"
#include "level/DifficultManager.h"

namespace chimney::testing {
namespace {

class StreetTest : public GameTest {
protected:
    // Sets up the sleigh, the generator and five house templates of different widths, and counts
    // the house events. It leaves Init to the test, so that settings can still be changed first. A
    // limit of 0 means no limit, not an empty street. The tests here never initialise the sleigh;
    // they place it by hand.
    void Build(int limit) {
        hearth::SceneObject* sleigh = hearth::SceneObject::Create("Sleigh");
        reindeer = sleigh->AddComponent<Reindeer>();
        hearth::SceneObject* street = hearth::SceneObject::Create("Street");
        generator = street->AddComponent<HouseGenerator>();
        generator->SetReindeer(reindeer);
        // The chimneys lie 1 left and 2 right of the centre, so the last chimney is not the middle
        // of the house.
        for (float w : {9.0f, 11.0f, 13.0f, 15.0f, 12.0f}) generator->AddPrefab(MakeHouse(w, {-1.0f, 2.0f}));
        generator->SetLimitCount(limit);
        House::OnReceiveGift.AddCallable([this](House*) { ++served; });
        House::OnMissingGift.AddCallable([this](House*) { ++missed; });
    }
    // Returns the houses still on the street in the generator's order, the rearmost first.
    // References whose house is gone are skipped.
    std::vector<House*> Live() const {
        std::vector<House*> out;
        for (const auto& ref : generator->Houses())
            if (ref.Get()) out.push_back(ref.Get());
        return out;
    }
    Reindeer* reindeer = nullptr;
    HouseGenerator* generator = nullptr;
    int served = 0, missed = 0;
};

TEST_F(StreetTest, ExactlyLimitCountHousesWithGapsInRange) {
    Build(5);
    generator->Init();
    Play();
    // The sleigh covers 900 units. Even at the widest house and gap, 15 + 12 = 27 units, more than
    // thirty houses would fit, so a total of 5 can only come from the limit.
    for (int i = 0; i < 10; ++i) {
        reindeer->GetTransform()->SetPosition({100.0f * static_cast<float>(i), 0, 0});
        // serve everything so nothing is judged missed and nothing ends the level
        for (House* h : Live()) h->ReceiveGift();
        Step();
    }
    EXPECT_EQ(generator->Total(), 5);
}

TEST_F(StreetTest, GapsBetweenHousesStayWithinTheRange) {
    Build(0);
    generator->Init();
    // Init alone fills the street; no frame has run yet.
    auto houses = Live();
    ASSERT_GE(houses.size(), 5u);
    for (size_t i = 1; i < houses.size(); ++i) {
        // Houses are centred on their position, so half the width leads to each edge. The gap is
        // measured from edge to edge, not between centres, and the small margin absorbs float
        // rounding.
        float right = houses[i - 1]->GetTransform()->Position().x + houses[i - 1]->Size().x / 2;
        float left = houses[i]->GetTransform()->Position().x - houses[i]->Size().x / 2;
        EXPECT_GE(left - right, 8.0f - 1e-3f);
        EXPECT_LE(left - right, 12.0f + 1e-3f);
    }
    EXPECT_LE(houses.back()->GetTransform()->Position().x - houses.back()->Size().x / 2, 150.0f + 1e-3f)
        << "placed while its left edge is within the creation distance";
}

TEST_F(StreetTest, AHousePassedTooFarIsMissedAtMaxSpeedTimesTwoAndAHalfMinusFifteen) {
    Build(0);
    generator->Init();
    Play();
    House* first = Live().front();
    const float lastChimney = first->LastChimneyTransform()->Position().x;
    // The distance follows the maximum speed: 10 * 2.5 - 15 = 10. At a maximum of 6 it becomes 6 *
    // 2.5 - 15 = 0, so a house is missed as soon as the sleigh is level with its last chimney.
    EXPECT_FLOAT_EQ(generator->ChimneyCheckDistance(), 10.0f);
    // The distance counts from the last chimney, not from the edge of the house. 9.9 past it is
    // still in time, and exactly 10 is already a miss.
    reindeer->GetTransform()->SetPosition({lastChimney + 9.9f, 0, 0});
    Step();
    EXPECT_EQ(missed, 0);
    reindeer->GetTransform()->SetPosition({lastChimney + 10.0f, 0, 0});
    Step();
    EXPECT_EQ(missed, 1);
    reindeer->SetMaxSpeed(6);
    EXPECT_FLOAT_EQ(generator->ChimneyCheckDistance(), 0.0f);
}

TEST_F(StreetTest, ServedHousesLeaveThirtyUnitsBehindAndAreCountedOnce) {
    Build(0);
    generator->Init();
    Play();
    House* first = Live().front();
    first->ReceiveGift();
    // Once a house is served, a second gift or a report of a miss changes nothing, so the counters
    // stay at 1 and 0.
    first->ReceiveGift();
    first->MissingGift();
    EXPECT_EQ(served, 1);
    EXPECT_EQ(missed, 0);
    const float right = first->GetTransform()->Position().x + first->Size().x / 2;
    reindeer->GetTransform()->SetPosition({right + 29.9f, 0, 0});
    // The sleigh is about to pass other houses as well. Serving them keeps a miss from ending the
    // run before the removal can be seen.
    for (House* h : Live())
        if (h != first) h->ReceiveGift();
    Step();
    EXPECT_EQ(Live().front(), first);
    // The limit is inclusive and counts from the right edge: at 29.9 the house stays, at 30.0 it
    // goes.
    reindeer->GetTransform()->SetPosition({right + 30.0f, 0, 0});
    Step();
    EXPECT_NE(Live().front(), first);
}

TEST_F(StreetTest, ReviveDropsServedHousesBehindAndWhitensTheMissedOne) {
    Build(0);
    generator->Init();
    Play();
    auto houses = Live();
    houses[0]->ReceiveGift();
    houses[1]->MissingGift();
    EXPECT_EQ(houses[1]->GetOutline()->OutlineColor(), hearth::Color(1, 0, 0, 1));
    // 20 units past the missed house is beyond the check distance of 10, so it stays on the street
    // because the revive needs it and not because it is near.
    reindeer->GetTransform()->SetPosition({houses[1]->GetTransform()->Position().x + 20, 0, 0});
    // No frame runs in between, so it is the generator's Revive itself that removes the served
    // house. The missed one is then revived by its own call, which turns its outline from red to
    // white and asks for it to be redrawn.
    generator->Revive();
    houses[1]->Revive();
    EXPECT_EQ(Live().front(), houses[1]);
    EXPECT_EQ(houses[1]->GetOutline()->OutlineColor(), hearth::Color(1, 1, 1, 1));
    EXPECT_TRUE(houses[1]->GetOutline()->NeedsUpdate());
}

TEST_F(StreetTest, GapBoundsThatAreNotPositiveRefuseToStart) {
    Build(0);
    // One bound at 0 is enough to refuse, even with a valid upper bound of 12. Init then logs an
    // error and leaves the generator uninitialised.
    generator->SetDistances(0, 12);
    generator->Init();
    EXPECT_FALSE(generator->IsInitialized());
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Error, "Distance less or equal zero"));
}

class GroundTest : public GameTest {};

TEST_F(GroundTest, DistanceVariantFillsTheWindowAndReturnsPiecesBehind) {
    hearth::SceneObject* target = hearth::SceneObject::Create("Target");
    hearth::SceneObject* container = hearth::SceneObject::Create("Ground");
    hearth::SceneObject* piece = hearth::SceneObject::CreateTemplate("Piece");
    hearth::SceneObject* object = hearth::SceneObject::Create("Generator");
    // Inactive while it is set up, because activation runs the generator at once and needs the
    // target, container, prefab and distances in place.
    object->SetActive(false);
    auto* ground = object->AddComponent<DistanceBaseGenerator2D>();
    ground->SetTarget(target->GetTransform());
    ground->SetContainer(container->GetTransform());
    ground->AddPrefab(piece);
    // Equal bounds fix the spacing at 1, which makes each position predictable. The window reaches
    // 10 ahead and 5 behind.
    ground->SetDistances(1, 1);
    ground->SetWindow(10, 5);
    object->SetActive(true);  // created: starts at once
    ASSERT_TRUE(ground->IsInitialized());
    // Positions -5 to 10 make 16 pieces. The one at -5 is exactly 5 behind, which already counts
    // as out of the window, so 15 remain and the first is at -4.
    EXPECT_EQ(ground->Instances().size(), 15u) << "-5 .. 10 placed, -5 returned at once";
    EXPECT_FLOAT_EQ(ground->Instances().front().Get()->GetTransform()->Position().x, -4.0f);
    // Half a unit changes nothing: the next place, 11, is still 10.5 ahead and the piece at -4
    // only 4.5 behind.
    target->GetTransform()->SetPosition({0.5f, 0, 0});
    Step();
    EXPECT_EQ(ground->Instances().size(), 15u);
    // At 1.0 both ends move together: 11 comes within 10 and -4 is now 5 behind, so the count
    // stays at 15.
    target->GetTransform()->SetPosition({1.0f, 0, 0});
    Step();
    EXPECT_EQ(ground->Instances().size(), 15u);
    EXPECT_FLOAT_EQ(ground->Instances().back().Get()->GetTransform()->Position().x, 11.0f);
    EXPECT_FLOAT_EQ(ground->Instances().front().Get()->GetTransform()->Position().x, -3.0f);
    ground->ResetAll();
    EXPECT_TRUE(ground->Instances().empty());
    // The list is empty, but pieces may still hang under the container; those must be switched
    // off.
    for (const auto& c : container->GetTransform()->Children()) EXPECT_FALSE(c->GetSceneObject()->IsActiveSelf());
}

// The street's strip (pieces 10 wide, 10 apart, laid 140 ahead and kept 60 behind) under the
// camera's view of 40 behind the sleigh to 100 ahead, frame by frame: running on, set back 60
// by a revive, and running on again.
TEST_F(GroundTest, TheStripCoversTheViewAtEveryFrameAcrossARevive) {
    hearth::SceneObject* target = hearth::SceneObject::Create("Sleigh");
    target->GetTransform()->SetPosition({-40, 0, 0});
    hearth::SceneObject* piece = hearth::SceneObject::CreateTemplate("Piece");
    auto* ground = hearth::SceneObject::Create("Ground Strip")->AddComponent<DistanceBaseGenerator2D>();
    ground->SetTarget(target->GetTransform());
    ground->AddPrefab(piece);
    ground->SetDistances(10, 10);
    ground->SetHeightRange(-20, -20);
    ground->SetWindow(140, 60);
    ground->Init();
    auto covered = [&](float from, float to) {
        std::vector<std::pair<float, float>> spans;
        for (const auto& ref : ground->Instances())
            if (hearth::SceneObject* p = ref.Get(); p && p->IsActiveInHierarchy())
                spans.emplace_back(p->GetTransform()->Position().x - 5, p->GetTransform()->Position().x + 5);
        std::sort(spans.begin(), spans.end());
        float reached = from;
        for (auto [a, b] : spans)
            if (a <= reached + 1e-3f) reached = std::max(reached, b);
        return reached >= to;
    };
    auto run = [&](int frames, float perFrame) {
        for (int f = 0; f < frames; ++f) {
            target->GetTransform()->Translate({perFrame, 0, 0});
            Step();
            const float x = target->GetTransform()->Position().x;
            ASSERT_TRUE(covered(x - 40, x + 100)) << "no ground somewhere in view with the sleigh at x " << x;
        }
    };
    run(600, 0.2f);
    target->GetTransform()->Translate({-60, 0, 0});  // the revive
    run(1, 0.0f);
    run(600, 0.2f);
    EXPECT_LE(ground->Instances().size(), 21u) << "nothing left behind beyond what is kept";
}

}  // namespace
}  // namespace chimney::testing
