// The director's scripted tutorial: its steps and texts in order, which waits count physics
// steps and which scaled seconds, its house, and the reindeer's top speed when it ends or is
// left midway.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/render/LineRenderer.h"
#include "engine/ui/Label.h"
#include "game/GameFixture.h"
#include "game/MainGameManager.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "game/TouchChecker.h"
#include "level/DifficultManager.h"

namespace chimney::testing {
namespace {

class TutorialTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        DifficultManager::Instance()->SetTable({DifficultData{5, 9.0f, 10}}, {1000});
        team = hearth::SceneObject::Create("Team");
        reindeer = team->AddComponent<Reindeer>();
        hearth::SceneObject* santaObject = hearth::SceneObject::Create("Santa");
        santaObject->GetTransform()->SetParent(team->GetTransform(), false);
        hearth::SceneObject* hand = hearth::SceneObject::Create("Hand");
        hand->GetTransform()->SetParent(santaObject->GetTransform(), false);
        hearth::SceneObject* giftTemplate = hearth::SceneObject::CreateTemplate("Gift");
        giftTemplate->AddComponent<hearth::Rigidbody>()->SetMass(1);
        Gift* gift = giftTemplate->AddComponent<Gift>();
        auto* arcObject = hearth::SceneObject::Create("Arc");
        arcObject->AddComponent<hearth::LineRenderer>();
        santa = santaObject->AddComponent<SantaClaus>();
        santa->SetTouchChecker(santaObject->AddComponent<TouchChecker>());
        santa->AddGiftPrefab(gift);
        santa->SetGiftContainer(hand);
        santa->SetTrajectory(arcObject->AddComponent<TrajectorySimulationSimple>());
        hearth::SceneObject* street = hearth::SceneObject::Create("Street");
        street->SetActive(false);
        houses = street->AddComponent<HouseGenerator>();
        houses->SetReindeer(reindeer);
        for (int i = 0; i < 5; ++i) houses->AddPrefab(MakeHouse(8.0f + static_cast<float>(i)));
        street->SetActive(true);
        description = hearth::SceneObject::Create("Description")->AddComponent<hearth::Label>();
        hand_ = hearth::SceneObject::Create("TutorialHand");
        director = hearth::SceneObject::Create("Director")->AddComponent<MainGameManager>();
        MainGameManager::Scene scene;
        scene.houseGenerator = houses;
        scene.reindeer = reindeer;
        scene.santaClaus = santa;
        scene.descriptionText = description;
        scene.tutorialHand = hand_;
        director->SetScene(scene);
        director->SetTutorialHouseX(20.0f);
        Step();  // the director applies the row and goes home
        MainGameManager::SetTextFilter(nullptr);
    }

    // Runs fixed steps until the description reads `text`; the steps it took.
    int StepsUntil(const std::string& text, int limit = 1000) {
        int steps = 0;
        while (description->Text() != text && steps < limit) FixedSteps(1), ++steps;
        return steps;
    }

    hearth::SceneObject* team = nullptr;
    Reindeer* reindeer = nullptr;
    SantaClaus* santa = nullptr;
    HouseGenerator* houses = nullptr;
    hearth::Label* description = nullptr;
    hearth::SceneObject* hand_ = nullptr;
    MainGameManager* director = nullptr;
};

TEST_F(TutorialTest, StepsTextsAndWaitsRunInOrderAndTheFirstPlayGoesOnIntoALevel) {
    ASSERT_FLOAT_EQ(reindeer->MaxSpeed(), 9.0f);
    User().SetFirstTimePlay(true);
    levels->Begin(false);  // the first play: the tutorial by itself
    ASSERT_EQ(levels->State(), ELevelState::Tutorial);
    EXPECT_EQ(description->Text(), "TUTORIAL");
    ASSERT_EQ(houses->Houses().size(), 1u) << "the tutorial's one house";
    House* house = houses->Houses().front().Get();
    EXPECT_FLOAT_EQ(house->GetTransform()->Position().x - house->Size().x / 2, 20.0f) << "its left edge where the scene asked";
    EXPECT_FLOAT_EQ(reindeer->MaxSpeed(), 6.0f);

    // Step 1 waits 2 s of scaled time; the others count physics steps (0.5 s = 25, 2 s = 100).
    // Frames of 1/30 s run the physics steps in uneven bunches; the counts stay exact.
    const double start = hearth::Time::Now();
    while (description->Text() == "TUTORIAL") Step(1.0f / 30.0f);
    EXPECT_NEAR(hearth::Time::Now() - start, 2.0, 1.0 / 30.0 + 1e-6);
    EXPECT_EQ(description->Text(), "SANTA CLAUS AUTOMATICALLY MOVES FORWARD");
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Idle);
    FixedSteps(24);
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Idle);
    FixedSteps(1);
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Move) << "it moves after 25 steps";
    EXPECT_EQ(StepsUntil("TOUCH TO AIM"), 100);
    EXPECT_TRUE(hand_->IsActiveSelf());
    EXPECT_EQ(santa->State(), SantaClaus::EState::Idle);
    FixedSteps(25);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Aim);
    EXPECT_NE(santa->GiftInHand(), nullptr);
    EXPECT_EQ(StepsUntil("RELEASE THE TOUCH TO THROW THE GIFT"), 100);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Aim);
    FixedSteps(25);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Throw);
    EXPECT_FALSE(hand_->IsActiveSelf());
    EXPECT_EQ(StepsUntil("TRY TO THROW GIFTS DOWN THE CHIMNEY"), 100);
    EXPECT_EQ(StepsUntil("TUTORIAL COMPLETED"), 100);
    EXPECT_EQ(levels->State(), ELevelState::Tutorial);
    StepFrames(120, 1.0f / 60.0f);  // 2 s of scaled time
    EXPECT_EQ(levels->State(), ELevelState::Play) << "the first play's tutorial runs on into a level";
    EXPECT_FLOAT_EQ(reindeer->MaxSpeed(), 9.0f) << "the row's speed back";
    EXPECT_EQ(levels->ProgressScore(), 0) << "a tutorial scores nothing";
}

// Leaving the tutorial midway (home from the menu, or a new tutorial over a running one)
// gives the reindeer back its speed at once, and a new level row while the tutorial runs is
// the speed it gives back.
TEST_F(TutorialTest, LeavingMidwayGivesTheReindeerItsSpeedBack) {
    levels->Begin(true);
    FixedSteps(200);
    ASSERT_FLOAT_EQ(reindeer->MaxSpeed(), 6.0f);
    levels->Home();
    EXPECT_EQ(levels->State(), ELevelState::Home);
    EXPECT_FALSE(director->IsTutorialRunning());
    EXPECT_FLOAT_EQ(reindeer->MaxSpeed(), 9.0f);

    levels->Begin(true);
    FixedSteps(10);
    levels->Begin(true);  // again, over the running one
    FixedSteps(10);
    ASSERT_FLOAT_EQ(reindeer->MaxSpeed(), 6.0f);
    levels->Home();
    EXPECT_FLOAT_EQ(reindeer->MaxSpeed(), 9.0f) << "not the 6 of the first tutorial";

    levels->Begin(true);
    FixedSteps(10);
    DifficultManager::Instance()->SetTable({DifficultData{7, 11.0f, 10}}, {1000});
    EXPECT_FLOAT_EQ(reindeer->MaxSpeed(), 6.0f) << "the tutorial keeps its own speed";
    levels->Home();
    EXPECT_FLOAT_EQ(reindeer->MaxSpeed(), 11.0f);
}

// With at most one physics step a frame and frames of 0.04 s, physics runs at half the pace
// of scaled time: the waits that count steps take twice their seconds, the scaled ones not.
TEST_F(TutorialTest, TheStepWaitsCountPhysicsStepsAndTheOthersScaledSeconds) {
    hearth::Time::SetMaximumAllowedTimestep(0.02f);
    levels->Begin(true);
    auto framesUntil = [&](const std::function<bool()>& done) {
        int frames = 0;
        while (!done() && frames < 1000) Step(0.04f), ++frames;
        return frames;
    };
    EXPECT_NEAR(framesUntil([&] { return description->Text() != "TUTORIAL"; }), 50, 1) << "2 s of scaled time";
    EXPECT_EQ(framesUntil([&] { return reindeer->State() == Reindeer::EState::Move; }), 25) << "25 steps, one a frame";
    EXPECT_EQ(framesUntil([&] { return description->Text() == "TOUCH TO AIM"; }), 100);
    EXPECT_EQ(framesUntil([&] { return santa->State() == SantaClaus::EState::Aim; }), 25);
    EXPECT_EQ(framesUntil([&] { return description->Text() == "TUTORIAL COMPLETED"; }), 100 + 25 + 100 + 100);
    EXPECT_NEAR(framesUntil([&] { return levels->State() == ELevelState::Home; }), 50, 1) << "2 s of scaled time";
}

}  // namespace
}  // namespace chimney::testing
