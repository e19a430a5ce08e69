// What the director shows in every level state, the run's served count across a new run,
// how the reindeer and Santa take each end of a level, the chimney's tag and layer, the touch
// checkers over the interface, the effects' scale ratio, and the time and raycast ground
// strips.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/ObjectPool.h"
#include "engine/Application.h"
#include "engine/input/ScriptedInput.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/render/LineRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiSystem.h"
#include "game/GameFixture.h"
#include "game/GroundGenerators.h"
#include "game/MainGameManager.h"
#include "game/Particles.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "game/TouchChecker.h"
#include "level/DifficultManager.h"

namespace chimney::testing {
namespace {

// ---- the director's screens ----------------------------------------------------------------

// Notes, when its panel is shown, whether the fireworks already play.
class SeesFireworks final : public hearth::Behaviour {
    HEARTH_COMPONENT(SeesFireworks)

public:
    hearth::Ref<ParticleSpawner> fireworks;
    bool playingWhenShown = false;

protected:
    void OnEnabled() override {
        if (ParticleSpawner* f = fireworks.Get()) playingWhenShown = f->IsPlaying();
    }
};

class ScreensTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        DifficultManager::Instance()->SetTable({DifficultData{2, 10.0f, 5}}, {1000});
        for (const char* name : {"Progress", "Description", "Hand", "Score", "Home", "Play", "Pause", "Complete", "Over0", "Over1"})
            objects.push_back(hearth::SceneObject::Create(name));
        objects[1]->AddComponent<hearth::Label>();
        fireworks = hearth::SceneObject::Create("Fireworks")->AddComponent<ParticleSpawner>();
        fireworks->SetPlayOnAwake(false);
        auto* sees = objects[7]->AddComponent<SeesFireworks>();
        sees->fireworks = fireworks;
        seesFireworks = sees;
        director = hearth::SceneObject::Create("Director")->AddComponent<MainGameManager>();
        MainGameManager::Scene scene;
        scene.fireworkSpawner = fireworks;
        scene.levelProgressBar = objects[0];
        scene.descriptionText = objects[1]->GetComponent<hearth::Label>();
        scene.tutorialHand = objects[2];
        scene.scoreText = objects[3];
        scene.homePanel = objects[4];
        scene.playPanel = objects[5];
        scene.pausePanel = objects[6];
        scene.completePanel = objects[7];
        scene.gameOver0Panel = objects[8];
        scene.gameOver1Panel = objects[9];
        director->SetScene(scene);
        Step();
    }
    // Which of the ten are shown, as a row of 0 and 1 in the scene's order.
    std::string Shown() const {
        std::string row;
        for (hearth::SceneObject* o : objects) row += o->IsActiveSelf() ? '1' : '0';
        return row;
    }
    House* Serve(House* prefab) {
        House* h = pools->Spawn(prefab);
        h->ResetAll();
        h->Init();
        h->ReceiveGift();
        return h;
    }

    std::vector<hearth::SceneObject*> objects;
    ParticleSpawner* fireworks = nullptr;
    SeesFireworks* seesFireworks = nullptr;
    MainGameManager* director = nullptr;
    ObjectPoolDictionary* pools = ObjectPoolDictionary::Create("Houses");
};

TEST_F(ScreensTest, EveryStateShowsItsOwnPanels) {
    //                 progress, description, hand, score, home, play, pause, complete, over0, over1
    EXPECT_EQ(Shown(), "1000100000") << "home, no score yet";
    levels->Begin(true);
    EXPECT_EQ(Shown(), "0100000000") << "tutorial";
    levels->Home();
    Play();
    EXPECT_EQ(Shown(), "1001010000") << "play";
    levels->Pause(true);
    EXPECT_EQ(Shown(), "1001011000") << "pause: the pause panel over the play panel";
    levels->Pause(false);
    EXPECT_EQ(Shown(), "1001010000");
    levels->Complete(false, 0);
    EXPECT_EQ(Shown(), "1001000010") << "the revive offer";
    levels->CancelToWatchAds();
    EXPECT_EQ(Shown(), "1001000001") << "the final game over";
    levels->Home();
    EXPECT_EQ(Shown(), "1000100000") << "home after a lost run: the score was cleared";
    Play();
    levels->SetProgressScore(30);
    EXPECT_FALSE(fireworks->IsPlaying());
    levels->Complete(true, 0);
    EXPECT_EQ(Shown(), "1001000100") << "won";
    EXPECT_TRUE(seesFireworks->playingWhenShown) << "the fireworks start before the complete panel shows";
    levels->Home();
    EXPECT_EQ(Shown(), "1001100000") << "home after a win: the score carries over";
    EXPECT_FALSE(fireworks->IsPlaying()) << "a new run stops them";
}

// A new run starts counting from nothing: without that, the second level of two houses was
// won by its first.
TEST_F(ScreensTest, EveryRunCountsItsOwnServedHouses) {
    House* prefab = MakeHouse(10);
    Play();
    Serve(prefab);
    EXPECT_EQ(director->HouseReceiveGiftCount(), 1);
    levels->Complete(false, 0);
    levels->CancelToWatchAds();
    levels->Home();
    EXPECT_EQ(director->HouseReceiveGiftCount(), 0);
    Play();
    Serve(prefab);
    EXPECT_EQ(levels->State(), ELevelState::Play) << "one of two";
    EXPECT_FLOAT_EQ(levels->ProgressRatio(), 0.5f);
    Serve(prefab);
    EXPECT_EQ(levels->State(), ELevelState::Complete);
    levels->Home();
    Play();
    Serve(prefab);
    EXPECT_EQ(levels->State(), ELevelState::Play) << "the next level starts from 0 too";
}

// ---- the ends of a level, as the actors take them --------------------------------------------

class EndsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        hearth::SceneObject* team = hearth::SceneObject::Create("Team");
        team->SetActive(false);
        animator = team->AddComponent<hearth::Animator>();
        reindeer = team->AddComponent<Reindeer>();
        team->SetActive(true);
        hearth::SceneObject* santaObject = hearth::SceneObject::Create("Santa");
        santaObject->SetActive(false);
        santaAnimator = santaObject->AddComponent<hearth::Animator>();
        hearth::SceneObject* hand = hearth::SceneObject::Create("Hand");
        hearth::SceneObject* giftTemplate = hearth::SceneObject::CreateTemplate("Gift");
        giftTemplate->AddComponent<hearth::Rigidbody>()->SetMass(1);
        Gift* gift = giftTemplate->AddComponent<Gift>();
        santa = santaObject->AddComponent<SantaClaus>();
        santa->SetTouchChecker(santaObject->AddComponent<TouchChecker>());
        santa->AddGiftPrefab(gift);
        santa->SetGiftContainer(hand);
        santaObject->SetActive(true);
        reindeer->Init();
        santa->Init();
    }
    hearth::Animator* animator = nullptr;
    hearth::Animator* santaAnimator = nullptr;
    Reindeer* reindeer = nullptr;
    SantaClaus* santa = nullptr;
};

TEST_F(EndsTest, AWinDancesAndLaughsALossIsSadEitherWayAndAReviveStartsAgain) {
    struct Case {
        const char* what;
        bool aiming;
        std::function<void()> end;
        Reindeer::EState deer;
        SantaClaus::EState claus;
    };
    const Case cases[] = {
        {"won while idle", false, [&] { levels->Complete(true, 0); }, Reindeer::EState::Dance, SantaClaus::EState::Laugh},
        {"won while aiming", true, [&] { levels->Complete(true, 0); }, Reindeer::EState::Dance, SantaClaus::EState::Laugh},
        {"the revive offer", true, [&] { levels->Complete(false, 0); }, Reindeer::EState::Sad, SantaClaus::EState::Sad},
        {"the final game over", false, [&] {
             fake->LastAd()->SetCanShow(false);
             levels->Complete(false, 0);
         },
         Reindeer::EState::Sad, SantaClaus::EState::Sad},
    };
    auto& input = hearth::ScriptedInput::Install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(fake->LastAd(), nullptr);
        fake->LastAd()->SetCanShow(true);
        levels->Home();
        reindeer->ResetAll();
        reindeer->Init();
        santa->ResetAll();
        santa->Init();
        Play();
        FixedSteps(50);
        ASSERT_EQ(reindeer->State(), Reindeer::EState::Move);
        if (c.aiming) {
            input.Press({10, 10});
            FixedSteps(2);
            ASSERT_NE(santa->GiftInHand(), nullptr);
        }
        c.end();
        const float x = reindeer->GetTransform()->Position().x;
        FixedSteps(3);
        EXPECT_EQ(reindeer->State(), c.deer);
        EXPECT_EQ(santa->State(), c.claus);
        EXPECT_EQ(santa->GiftInHand(), nullptr) << "a gift in the hand goes back to its pool";
        EXPECT_FLOAT_EQ(reindeer->GetTransform()->Position().x, x) << "the sleigh stops";
        if (c.aiming) input.Release();
        FixedSteps(1);
    }
    // From the revive offer, a watched video: both start again from idle, 60 back.
    levels->Home();
    reindeer->ResetAll();
    reindeer->Init();
    santa->ResetAll();
    santa->Init();
    Play();
    FixedSteps(50);
    levels->Complete(false, 0);
    FixedSteps(2);
    const float lost = reindeer->GetTransform()->Position().x;
    reindeer->Revive();
    santa->Revive();
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Idle);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Idle);
    EXPECT_FLOAT_EQ(reindeer->GetTransform()->Position().x, lost - 60);
}

// ---- the chimney's tag and layer -------------------------------------------------------------

TEST_F(GameTest, OnlyACollidersOnTheHouseLayerTaggedChimneyServesItsHouse) {
    struct Case {
        const char* what;
        bool houseLayer;
        const char* tag;
        bool serves;
    };
    Play();
    for (Case c : {Case{"a chimney", true, "Chimney", true}, Case{"the tag on another layer", false, "Chimney", false},
                   Case{"the house layer without the tag", true, "Roof", false}, Case{"a tag of another case", true, "chimney", false}}) {
        SCOPED_TRACE(c.what);
        hearth::SceneObject* root = hearth::SceneObject::Create("House");
        House* house = root->AddComponent<House>();
        house->Init();
        hearth::SceneObject* chimney = hearth::SceneObject::Create("Chimney");
        chimney->GetTransform()->SetParent(root->GetTransform(), false);
        chimney->SetLayer(c.houseLayer ? GameDefine::LAYER_HOUSE() : GameDefine::LAYER_GROUND());
        chimney->SetTag(c.tag);
        auto* trigger = chimney->AddComponent<hearth::BoxCollider>();
        trigger->SetTrigger(true);
        hearth::SceneObject* giftObject = hearth::SceneObject::Create("Gift");
        giftObject->AddComponent<hearth::Rigidbody>();
        Gift* gift = giftObject->AddComponent<Gift>();
        gift->Init();
        gift->Release(hearth::Vector3(0));
        gift->OnTriggerEntered(*trigger);
        EXPECT_EQ(house->IsReceiveGift(), c.serves);
        EXPECT_EQ(gift->IsDespawned(), c.serves);
    }
}

// ---- the touch checkers over the interface ---------------------------------------------------

class TouchOverInterfaceTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        hearth::Screen::SetSize(1000, 500);
        hearth::SceneObject::Create("EventSystem")->AddComponent<hearth::EventSystem>();
        hearth::SceneObject* canvas = hearth::CreateCanvas("Canvas");
        canvas->GetComponent<hearth::CanvasScaler>()->UiScaleMode = hearth::CanvasScaleMode::ConstantPixelSize;
        // A button's face in the lower-left corner: x 0..200, y 0..100 from the bottom.
        hearth::SceneObject* button = hearth::CreateUiObject("Button", canvas);
        auto* rt = button->GetComponent<hearth::RectTransform>();
        rt->SetAnchors(hearth::Vector2(0), hearth::Vector2(0));
        rt->SetPivot(hearth::Vector2(0));
        rt->SetSizeDelta({200, 100});
        rt->SetAnchoredPosition({0, 0});
        button->AddComponent<hearth::Image>();
        hearth::UiSystem::Get().UpdateCanvases();
        HelperTouch::ResetAll();
        hearth::Application::SetMultiTouchEnabled(true);  // as the game starts up
        input = &hearth::ScriptedInput::Install();
    }
    hearth::ScriptedInput* input = nullptr;
    const hearth::Vector2 onButton{50, 50}, free{600, 300}, freeToo{800, 200};
};

TEST_F(TouchOverInterfaceTest, TheFirstFingerDecidesForOneCheckerAnyFingerOnAButtonForTheOther) {
    auto* single = hearth::SceneObject::Create("Touch")->AddComponent<TouchChecker>();
    auto* multiple = hearth::SceneObject::Create("Touches")->AddComponent<MultipleTouchChecker>();
    struct Case {
        const char* what;
        std::vector<hearth::Vector2> fingers;
        bool single, multiple;
    };
    for (const Case& c : {Case{"one finger in the open", {free}, true, true}, Case{"one finger on the button", {onButton}, false, false},
                          Case{"the first on the button, a second in the open", {onButton, free}, false, false},
                          Case{"the first in the open, a second on the button", {free, onButton}, true, false},
                          Case{"two in the open", {free, freeToo}, true, true}}) {
        SCOPED_TRACE(c.what);
        for (size_t f = 0; f < c.fingers.size(); ++f) input->FingerDown(static_cast<int>(f), c.fingers[f]);
        Step();
        EXPECT_EQ(single->IsBeginTouch(), c.single);
        EXPECT_EQ(multiple->IsBeginTouch(), c.multiple);
        Step();
        EXPECT_FALSE(single->IsBeginTouch()) << "only in the frame it touched down";
        EXPECT_FALSE(multiple->IsBeginTouch());
        EXPECT_EQ(single->IsTouch(), c.single) << "held";
        EXPECT_EQ(multiple->IsTouch(), c.multiple);
        for (size_t f = 0; f < c.fingers.size(); ++f) input->FingerUp(static_cast<int>(f));
        Step();
        EXPECT_FALSE(single->IsTouch()) << "lifted";
        EXPECT_FALSE(multiple->IsTouch());
        Step();
    }
    // A cancelled touch does not count; a second finger inside still does for the multiple one.
    input->FingerDown(0, free);
    input->FingerDown(1, freeToo);
    Step();
    input->FingerCancel(0);
    Step();
    EXPECT_FALSE(single->IsTouch()) << "its first touch was cancelled";
    EXPECT_TRUE(multiple->IsTouch()) << "the second finger is still down";
}

// ---- the effects' scale ratio ----------------------------------------------------------------

TEST_F(GameTest, AnEffectsScaleIsRelativeToTheRatioItHasAndStartsFromItsStoredScale) {
    hearth::SceneObject* t = hearth::SceneObject::CreateTemplate("Spark");
    auto* system = t->AddComponent<hearth::ParticleSystem>();
    system->main.gravityModifier = 0.5f;
    hearth::SceneObject* child = hearth::SceneObject::CreateTemplate("Trail");
    child->GetTransform()->SetParent(t->GetTransform(), false);
    auto* childSystem = child->AddComponent<hearth::ParticleSystem>();
    childSystem->main.gravityModifier = 1.0f;
    auto* prefab = t->AddComponent<ParticleObject>();
    ParticleManager* manager = ParticleManager::Instance();
    auto scaleAndGravity = [](ParticleObject* e) {
        auto* trail = e->GetTransform()->GetChild(0)->GetSceneObject()->GetComponent<hearth::ParticleSystem>();
        return std::make_tuple(e->GetTransform()->LocalScale().x, e->GetComponent<hearth::ParticleSystem>()->main.gravityModifier.constantMax,
                               trail->GetTransform()->LocalScale().x, trail->main.gravityModifier.constantMax);
    };
    ParticleObject* e = manager->Spawn(prefab, hearth::Vector3(0), hearth::IdentityRotation(), 2.0f);
    EXPECT_EQ(scaleAndGravity(e), std::make_tuple(2.0f, 1.0f, 2.0f, 2.0f)) << "twice the template, children too";
    e->GetTransform()->SetLocalScale(hearth::Vector3(5));  // what a use may leave behind
    e->Despawn(e);
    ParticleObject* again = manager->Spawn(prefab, hearth::Vector3(0), hearth::IdentityRotation(), 1.0f);
    ASSERT_EQ(again, e) << "the pooled copy";
    EXPECT_EQ(scaleAndGravity(e), std::make_tuple(1.0f, 0.5f, 1.0f, 1.0f)) << "back to the template's size, not half of it";
    e->Despawn(e);
    manager->Spawn(prefab, hearth::Vector3(0), hearth::IdentityRotation(), 1.0f);
    EXPECT_EQ(scaleAndGravity(e), std::make_tuple(1.0f, 0.5f, 1.0f, 1.0f)) << "the ratio it has: untouched";
    EXPECT_FLOAT_EQ(e->CurrentScaleRatio(), 1.0f);
    // A ratio of 0 (or below) is refused: the next good ratio still scales from the one it has.
    e->Despawn(e);
    manager->Spawn(prefab, hearth::Vector3(0), hearth::IdentityRotation(), 0.0f);
    EXPECT_EQ(scaleAndGravity(e), std::make_tuple(1.0f, 0.5f, 1.0f, 1.0f)) << "a ratio of 0";
    e->Despawn(e);
    manager->Spawn(prefab, hearth::Vector3(0), hearth::IdentityRotation(), 3.0f);
    EXPECT_EQ(scaleAndGravity(e), std::make_tuple(3.0f, 1.5f, 3.0f, 3.0f)) << "three times the template after it";
}

// ---- the time and raycast ground strips ------------------------------------------------------

TEST_F(GameTest, TheTimeStripLaysItsFirstPiecesInSlotsThenOneAheadEveryInterval) {
    hearth::SceneObject* target = hearth::SceneObject::Create("Target");
    hearth::SceneObject* piece = hearth::SceneObject::CreateTemplate("Piece");
    hearth::SceneObject* object = hearth::SceneObject::Create("Strip");
    object->SetActive(false);
    auto* strip = object->AddComponent<TimeBaseGenerator2D>();
    strip->SetTarget(target->GetTransform());
    strip->AddPrefab(piece);
    strip->SetWindow(30, 10);  // 40 units from -10 to 30
    strip->SetIntervals(0.5f, 0.5f);
    strip->SetInitCount(4);
    strip->SetHeightRange(-3, -3);
    object->SetActive(true);
    ASSERT_EQ(strip->Instances().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const float x = strip->Instances()[i].Get()->GetTransform()->Position().x;
        const float slot = -10 + 10 * static_cast<float>(i);
        EXPECT_GE(x, slot + 2.5f) << "the middle half of slot " << i;
        EXPECT_LE(x, slot + 7.5f);
        EXPECT_FLOAT_EQ(strip->Instances()[i].Get()->GetTransform()->Position().y, -3);
    }
    target->GetTransform()->SetPosition({5, 0, 0});
    StepFrames(29, 1.0f / 60.0f);
    EXPECT_EQ(strip->Instances().size(), 4u) << "not before half a second";
    StepFrames(2, 1.0f / 60.0f);
    ASSERT_EQ(strip->Instances().size(), 5u);
    EXPECT_FLOAT_EQ(strip->Instances().back().Get()->GetTransform()->Position().x, 35) << "the create distance ahead";
    target->GetTransform()->SetPosition({100, 0, 0});
    Step();
    for (const auto& ref : strip->Instances()) EXPECT_GT(ref.Get()->GetTransform()->Position().x, 90) << "pieces behind went back";
}

TEST_F(GameTest, TheRaycastStripStandsOnTheSolidGroundItFindsAndAtRandomWhereThereIsNone) {
    // Solid 2D ground: its top at 0.5 from x = -20 to 20, and at 3.2 from 20 to 30.
    auto solid = [](float x0, float x1, float top) {
        hearth::SceneObject* o = hearth::SceneObject::Create("Solid");
        o->GetTransform()->SetPosition({(x0 + x1) / 2, (top - 10) / 2, 0});
        o->AddComponent<hearth::BoxCollider2D>()->SetSize({x1 - x0, top + 10});
    };
    solid(-20, 20, 0.5f);
    solid(20, 30, 3.2f);
    hearth::SceneObject* object = hearth::SceneObject::Create("Strip");
    object->SetActive(false);
    auto* strip = object->AddComponent<RaycastBaseGenerator2D>();
    strip->SetInitOnAwake(false);
    strip->SetHeightRange(-5, 5);
    strip->SetRaycastSegment(10);  // probes a unit apart
    object->SetActive(true);
    Step();
    struct Case {
        float x, width, y;
    };
    for (Case c : {Case{0, 0, 0}, Case{25, 0, 3}, Case{21, 4, 0} /* the lower of its edges */, Case{25, 4, 3}}) {
        SCOPED_TRACE(c.x);
        strip->SetObjectWidth(c.width);
        EXPECT_FLOAT_EQ(strip->RaycastToFindFinalY(c.x), c.y);
    }
    for (int i = 0; i < 20; ++i) {
        const float y = strip->RaycastToFindFinalY(100);  // nothing solid there
        EXPECT_GE(y, -5);
        EXPECT_LE(y, 5);
    }
}

}  // namespace
}  // namespace chimney::testing
