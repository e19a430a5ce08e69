// The touch region, a gift down a chimney, pooled effects and the director's scoring.
#include <gtest/gtest.h>

#include <functional>

#include "core/ObjectPool.h"
#include "engine/Application.h"
#include "engine/input/ScriptedInput.h"
#include "engine/particles/ParticleSystem.h"
#include "game/GameFixture.h"
#include "game/MainGameManager.h"
#include "game/Particles.h"
#include "game/Santa.h"
#include "game/TouchChecker.h"
#include "level/DifficultManager.h"

namespace chimney::testing {
namespace {

class TouchCheckerTest : public GameTest {};

TEST_F(TouchCheckerTest, TheRegionSpansStartPlusSizeAndItsRightAndBottomEdgesAreOutside) {
    // Round pixel sizes keep the fractions easy to follow: a start of 0.25 is pixel 250 of 1000.
    hearth::Screen::SetSize(1000, 500);
    auto* checker = hearth::SceneObject::Create("Touch")->AddComponent<TouchChecker>();
    checker->SetStartX(0.25f);
    checker->SetWidth(0.5f);
    auto& input = hearth::ScriptedInput::Install();
    struct Case {
        float x, yFromTop;
        bool inside;
    };
    // x = 250 is the first column inside and 249 the last one outside. x = 999 is inside because
    // the right end lies at (0.25 + 0.5) * 1000 past the start, not at 0.75 of the screen.
    for (Case c : {Case{250, 0, true}, Case{249, 10, false}, Case{999, 499, true}, Case{500, 250, true}}) {
        SCOPED_TRACE(c.x);
        // Input counts y upwards from the bottom while the cases count rows from the top. Half a
        // pixel aims at the middle of the row: row 0 becomes 499.5 and row 499 becomes 0.5.
        input.Press({c.x, 500 - c.yFromTop - 0.5f});
        Step();
        EXPECT_EQ(checker->IsTouch(), c.inside);
        EXPECT_EQ(checker->IsBeginTouch(), c.inside);
        Step();
        EXPECT_FALSE(checker->IsBeginTouch()) << "only in the frame it touched down";
        EXPECT_EQ(checker->IsTouch(), c.inside) << "held";
        input.Release();
        Step();
        EXPECT_FALSE(checker->IsTouch()) << "ended";
        // One more frame without a touch separates the cases, so the next press begins a new
        // touch.
        Step();
    }
    const auto& r = checker->Region();
    EXPECT_FLOAT_EQ(r.x, 250);
    EXPECT_FLOAT_EQ(r.width, 750) << "extent (start + size) x width";
}

class GiftTest : public GameTest {
protected:
    // Builds a gift template, spawns one gift from a new pool and sends it off in the order
    // ResetAll, Init, Release. Its box is a trigger, so it passes through a chimney instead of
    // landing on it. Each call replaces the pools member.
    Gift* Thrown(const hearth::Vector3& at, const hearth::Vector3& velocity) {
        hearth::SceneObject* t = hearth::SceneObject::CreateTemplate("Gift");
        t->SetLayer(GameDefine::LAYER_GIFT());
        t->AddComponent<hearth::Rigidbody>()->SetMass(1);
        auto* box = t->AddComponent<hearth::BoxCollider>();
        box->SetSize({0.8f, 0.8f, 0.8f});
        box->SetTrigger(true);
        Gift* prefab = t->AddComponent<Gift>();
        pools = ObjectPoolDictionary::Create("Gifts");
        Gift* gift = pools->Spawn(prefab, at, hearth::IdentityRotation());
        gift->ResetAll();
        gift->Init();
        gift->Release(velocity);
        return gift;
    }
    ObjectPoolDictionary* pools = nullptr;
};

// The chimney sits 7 above a house at -10, so its box spans -3.45 to -2.55. The gift's box reaches
// 0.4 below its centre, which leaves 2.15 units to fall before the two touch.
TEST_F(GiftTest, AGiftInAChimneyServesTheHouseOnceAndGoesBackASecondLater) {
    House* prefab = MakeHouse(10, {0.0f});
    auto* houses = ObjectPoolDictionary::Create("Houses");
    House* house = houses->Spawn(prefab, {0, -10, 0}, hearth::IdentityRotation());
    house->ResetAll();
    house->Init();
    int served = 0;
    House::OnReceiveGift.AddCallable([&](House*) { ++served; });
    Play();
    // Straight down onto the chimney (at y = -3): it falls through the trigger.
    Gift* gift = Thrown({0, 0, 0}, {0, -1, 0});
    // The limit of 100 steps, two seconds, makes a gift that never touches fail the check below
    // instead of looping forever.
    int steps = 0;
    while (served == 0 && steps < 100) FixedSteps(1), ++steps;
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(house->IsReceiveGift());
    // The gift is marked as despawned at the contact, while its object stays active for another
    // second. The flag and the active state are therefore checked separately.
    EXPECT_TRUE(gift->IsDespawned());
    // 45 steps are 0.9 s, just short of the delay; the 10 further steps make 1.1 s and pass it.
    FixedSteps(45);
    EXPECT_TRUE(gift->GetSceneObject()->IsActiveSelf()) << "still falling for a second";
    EXPECT_EQ(served, 1) << "its house counts it once";
    FixedSteps(10);
    EXPECT_FALSE(gift->GetSceneObject()->IsActiveSelf()) << "back in its pool";
}

TEST_F(GiftTest, AChimneyContactOutsideTheRunDoesNothing) {
    House* prefab = MakeHouse(10, {0.0f});
    auto* houses = ObjectPoolDictionary::Create("Houses");
    House* house = houses->Spawn(prefab, {0, -10, 0}, hearth::IdentityRotation());
    house->ResetAll();
    house->Init();
    Thrown({0, 0, 0}, {0, -1, 0});  // the level stays at Home
    // Without Play the gift still falls. At ordinary gravity 60 steps, or 1.2 s, take it well past
    // the chimney, so the contact happens and it is the level state that makes it count for
    // nothing.
    FixedSteps(60);
    EXPECT_FALSE(house->IsReceiveGift());
}

class DirectorTest : public GameTest {};

TEST_F(DirectorTest, EachServedHouseScoresTheMultiplierAndTheLastCompletesTheLevel) {
    // The 5 is the number of houses that completes the level and the 3 is the score for each.
    // Every house thus adds 0.2 to the ratio, and all five add 15.
    DifficultManager::Instance()->SetTable({DifficultData{5, 10.0f, 3}}, {1000});
    auto* director = hearth::SceneObject::Create("Director")->AddComponent<MainGameManager>();
    // Lets the director start before the level enters Play.
    Step();
    House* prefab = MakeHouse(10);
    auto* pools = ObjectPoolDictionary::Create("Houses");
    Play();
    // Measured as a difference, so the test does not depend on the score the run starts with.
    const int64_t before = levels->ProgressScore();
    for (int i = 0; i < 5; ++i) {
        House* h = pools->Spawn(prefab);
        h->ResetAll();
        h->Init();
        h->ReceiveGift();
        // The fifth house finishes the level, so Play and the ratio are checked for the first four
        // only.
        if (i < 4) {
            EXPECT_EQ(levels->State(), ELevelState::Play);
            EXPECT_NEAR(levels->ProgressRatio(), 0.2f * static_cast<float>(i + 1), 1e-5f);
        }
    }
    EXPECT_EQ(levels->ProgressScore(), before + 15);
    EXPECT_EQ(director->HouseReceiveGiftCount(), 5);
    Step();
    EXPECT_EQ(levels->State(), ELevelState::Complete);
    // a gift after the level is over scores nothing
    House* late = pools->Spawn(prefab);
    // This house is fresh and could still take a gift, so an unchanged score comes from the
    // finished level and not from the house having been served.
    late->ResetAll();
    late->ReceiveGift();
    EXPECT_EQ(levels->ProgressScore(), before + 15);
}

// Only a run in play scores: a gift down a chimney while paused, in the tutorial (first play
// or asked for from the menu) or once the level is over serves the house and nothing more.
TEST_F(DirectorTest, AServedHouseOutsidePlayScoresNothing) {
    DifficultManager::Instance()->SetTable({DifficultData{5, 10.0f, 3}}, {1000});
    auto* director = hearth::SceneObject::Create("Director")->AddComponent<MainGameManager>();
    Step();
    House* prefab = MakeHouse(10);
    auto* pools = ObjectPoolDictionary::Create("Houses");
    struct Case {
        const char* what;
        std::function<void()> enter;
        ELevelState state;
    };
    const Case cases[] = {
        {"paused", [&] { Play(); levels->Pause(true); }, ELevelState::Pause},
        {"the first play's tutorial", [&] { User().SetFirstTimePlay(true); levels->Begin(false); }, ELevelState::Tutorial},
        {"the tutorial asked for", [&] { levels->Begin(true); }, ELevelState::Tutorial},
        {"the revive offer", [&] { LoseWithOffer(); }, ELevelState::GameOver0},
        {"won", [&] { Play(); levels->Complete(true, 0); }, ELevelState::Complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levels->Home();
        c.enter();
        ASSERT_EQ(levels->State(), c.state);
        levels->SetProgressScore(7);
        levels->SetProgressRatio(0.4f);
        const int served = director->HouseReceiveGiftCount();
        House* h = pools->Spawn(prefab);
        h->ResetAll();
        h->Init();
        h->ReceiveGift();
        EXPECT_EQ(levels->ProgressScore(), 7);
        EXPECT_FLOAT_EQ(levels->ProgressRatio(), 0.4f);
        EXPECT_EQ(director->HouseReceiveGiftCount(), served);
        EXPECT_EQ(levels->State(), c.state);
    }
}

TEST_F(DirectorTest, AMissedHouseEndsTheRunAndIsKeptForTheRevive) {
    auto* director = hearth::SceneObject::Create("Director")->AddComponent<MainGameManager>();
    Step();
    House* prefab = MakeHouse(10);
    auto* pools = ObjectPoolDictionary::Create("Houses");
    Play();
    House* h = pools->Spawn(prefab);
    h->ResetAll();
    h->Init();
    h->MissingGift();
    h->MissingGift();  // a second report once the run is over changes nothing
    // No frame runs after the report: the director stores the house and ends the run inside the
    // call. The stored pointer is what a revive later needs to find the missed house.
    EXPECT_EQ(director->HouseMissingGift(), h);
    EXPECT_NE(levels->State(), ELevelState::Play);
}

class EffectsTest : public GameTest {};

TEST_F(EffectsTest, ASpawnerSpawnsAtTheFirstFrameThenEverySecondAndEffectsReturnWhenDone) {
    hearth::SceneObject* t = hearth::SceneObject::CreateTemplate("Puff");
    auto* system = t->AddComponent<hearth::ParticleSystem>();
    // A one-shot effect: with the rate at 0 only the burst emits, and its particles live 0.3 s.
    // Looping would keep the system alive and it would never go back to the pool.
    system->main.looping = false;
    system->main.duration = 0.1f;
    system->main.startLifetime = 0.3f;
    system->emission.rateOverTime = 0.0f;
    system->emission.bursts.push_back(hearth::ParticleBurst{0, 5.0f, 1, 0.01f, 1});
    auto* effect = t->AddComponent<ParticleObject>();
    ParticleManager::Instance();
    hearth::SceneObject* spawnerObject = hearth::SceneObject::Create("Spawner");
    // On an active object the component would start as soon as it is added, before play-on-awake
    // is turned off and the prefab is set.
    spawnerObject->SetActive(false);  // settings first, as scene data would be
    auto* spawner = spawnerObject->AddComponent<ParticleSpawner>();
    spawner->SetPlayOnAwake(false);
    spawner->AddPrefab(effect);
    spawnerObject->SetActive(true);
    Step();
    auto* pool = ParticleManager::Instance()->Pools()->FindByPrefab(effect);
    // The pool exists once the spawner has started, before anything is played, and none of its
    // effects are out yet.
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->UnavailableCount(), 0);
    spawner->Play();
    Step();
    EXPECT_EQ(pool->UnavailableCount(), 1) << "the first at the next frame";
    // Halfway to the second spawn the particles are already gone, yet the effect still counts as
    // out: it returns on a periodic check, not at the moment it finishes.
    StepFrames(30);
    EXPECT_EQ(pool->UnavailableCount(), 1);
    // With the 30 frames before, this makes 61, just over a second at 60 frames a second.
    StepFrames(31);
    EXPECT_EQ(pool->UnavailableCount(), 1) << "the first went back after one check, the second came";
    spawner->Stop();
    // 130 frames are more than two seconds, time for the last effect to finish and be checked,
    // with no new one after Stop.
    StepFrames(130);
    EXPECT_EQ(pool->UnavailableCount(), 0) << "every effect back in its pool once it finished";
}

}  // namespace
}  // namespace chimney::testing
