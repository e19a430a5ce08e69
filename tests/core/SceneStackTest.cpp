#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/LoadingScene.h"
#include "core/SceneStackManager.h"
#include "engine/Scene.h"
#include "engine/SceneLoading.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiSystem.h"
#include "support/EngineFixture.h"

using namespace hearth;
using namespace chimney;

namespace {

// A preparation whose worker parts wait until the test lets them go.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> passed{0};
    void Wait() {
        while (!open) std::this_thread::yield();
        ++passed;
    }
};

class SceneStackTest : public EngineTest {
protected:
    // The test's gate lives as long as the fixture and is opened before the engine stops, so a
    // test that ends early (a failed assertion) never leaves a worker waiting on it at the join.
    Gate gate;
    void TearDown() override {
        gate.open = true;
        EngineTest::TearDown();
    }
    void SetUp() override {
        EngineTest::SetUp();
        builds.clear();
        for (const char* name : {"A", "B", "C"})
            SceneManager::Register(name, [this, name] {
                ++builds[name];
                SceneObject::Create(std::string("Marker ") + name);
            });
    }
    // A loading scene like the game's: a filled bar and a percentage.
    void RegisterLoadingScene() {
        SceneManager::Register("LoadingScene", [this] {
            ++builds["LoadingScene"];
            SceneObject* canvas = CreateCanvas("Loading");
            SceneObject* bar = CreateUiObject("Bar", canvas);
            auto* fill = bar->AddComponent<Image>();
            fill->SetType(Image::Type::Filled);
            auto* text = CreateUiObject("Text", canvas)->AddComponent<Label>();
            auto* loading = canvas->AddComponent<LoadingScene>();
            loading->SetPercentImage(fill);
            loading->SetText(text);
        });
    }
    // Steps frames, giving the workers a moment between them, until `done` holds; false if it
    // never did. With no limit, until 30 s of wall time have gone (a crowded machine may leave
    // the workers without a processor for seconds); with one, at most that many frames.
    template <typename F>
    bool StepUntil(F done, int limit = -1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int i = 0; (limit < 0 ? std::chrono::steady_clock::now() < until : i < limit) && !done(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    }
    bool StepUntilActive(const std::string& scene, int limit = -1) {
        return StepUntil([&] { return SceneManager::ActiveSceneName() == scene; }, limit);
    }
    std::map<std::string, int> builds;
};

TEST_F(SceneStackTest, BackgroundLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    std::vector<std::thread::id> mainThreadParts;
    const auto mainThread = std::this_thread::get_id();
    SceneManager::RegisterPreparer("B", [&](ScenePreparation& p) {
        for (int i = 0; i < 4; ++i)
            p.Add("part", [&] { gate.Wait(); }, [&] { mainThreadParts.push_back(std::this_thread::get_id()); });
    });
    SceneManager::LoadScene("A");
    AsyncOperationPtr op = SceneManager::LoadSceneAsync("B");
    ASSERT_TRUE(op);
    op->SetAllowSceneActivation(false);
    StepFrames(5);
    // The workers are held: the current scene runs on, nothing of B is built.
    EXPECT_EQ(op->Progress(), 0.0f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    gate.open = true;
    StepUntil([&] { return op->Progress() >= 0.9f; });
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    StepFrames(10);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(builds["B"], 0);
    op->SetAllowSceneActivation(true);
    ASSERT_TRUE(StepUntilActive("B", 3));
    Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(op->Progress(), 1.0f);
    EXPECT_EQ(builds["B"], 1);
    ASSERT_EQ(mainThreadParts.size(), 4u);
    for (auto id : mainThreadParts) EXPECT_EQ(id, mainThread);
}

TEST_F(SceneStackTest, MainThreadPartsAreSpreadOverFramesAndAFailedStepNeverHangsTheLoad) {
    SceneLoading::SetFrameBudget(0);  // one part per frame
    int ran = 0;
    SceneManager::RegisterPreparer("B", [&](ScenePreparation& p) {
        for (int i = 0; i < 3; ++i) p.AddMainThread("part", [&] { ++ran; });
        p.Add("Missing.glb", [] { throw std::runtime_error("the file cannot be read"); });
        p.AddMainThread("broken", [] { throw 7; });
    });
    AsyncOperationPtr op = SceneManager::LoadSceneAsync("B");
    Step();
    EXPECT_EQ(ran, 1);
    Step();
    EXPECT_EQ(ran, 2);
    ASSERT_TRUE(StepUntilActive("B"));
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Scene B: loading Missing.glb failed: the file cannot be read"));
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Scene B: loading broken failed"));
}

TEST_F(SceneStackTest, ANewerLoadReplacesThePendingOneAndAnUnknownSceneChangesNothing) {
    SceneManager::LoadScene("A");
    AsyncOperationPtr b = SceneManager::LoadSceneAsync("B");
    b->SetAllowSceneActivation(false);
    EXPECT_EQ(SceneManager::LoadSceneAsync("B"), b);  // the same scene again: the same load
    AsyncOperationPtr c = SceneManager::LoadSceneAsync("C");
    EXPECT_TRUE(b->IsCancelled());
    ASSERT_TRUE(StepUntilActive("C", 10));
    b->SetAllowSceneActivation(true);
    StepFrames(5);
    EXPECT_EQ(builds["B"], 0);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "C");

    // A direct load cancels a background one.
    AsyncOperationPtr a = SceneManager::LoadSceneAsync("A");
    SceneManager::LoadScene("B");
    EXPECT_TRUE(a->IsCancelled());
    StepFrames(5);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");

    EXPECT_EQ(SceneManager::LoadSceneAsync("Nowhere"), nullptr);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Scene not registered: Nowhere"));
    StepFrames(3);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
}

TEST_F(SceneStackTest, PushAndPopMoveAlongTheStack) {
    SceneStackManager* stack = SceneStackManager::Instance();
    stack->Push("LoadingScene", false);  // the loading scene's own name: nothing
    EXPECT_TRUE(stack->Stack().empty());
    stack->Pop(false);  // nothing to go back to
    stack->Push("A", false);
    stack->Pop(false);  // the first pushed scene is never left
    EXPECT_EQ(stack->CurrentSceneName(), "A");
    stack->Push("B", false);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
    stack->Pop(false);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    EXPECT_EQ(stack->CurrentSceneName(), "A");
    EXPECT_EQ(stack->PreviousSceneName(), "B");
    stack->Pop(false);
    EXPECT_EQ(stack->CurrentSceneName(), "A");
    EXPECT_EQ(stack->Stack(), std::vector<std::string>{"A"});

    // An unknown scene: a clear error, the current scene and the stack stay.
    stack->Push("Nowhere", false);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Scene not registered: Nowhere"));
    EXPECT_EQ(stack->CurrentSceneName(), "A");
    EXPECT_EQ(stack->Stack().size(), 1u);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    // The manager survives the loads.
    EXPECT_EQ(SceneStackManager::Instance(), stack);
}

TEST_F(SceneStackTest, WithoutALoadingSceneNameAnAsyncPushLoadsDirectly) {
    SceneStackManager* stack = SceneStackManager::Instance();
    RegisterLoadingScene();
    stack->SetLoadingSceneName("");
    stack->Push("A", true);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
    EXPECT_EQ(builds["LoadingScene"], 0);
}

TEST_F(SceneStackTest, TheLoadingBarReachesOneHundredOnlyWhenTheLoadIsReady) {
    SceneManager::RegisterPreparer("B", [&](ScenePreparation& p) {
        for (int i = 0; i < 3; ++i) p.Add("part", [&] { gate.Wait(); });
    });
    RegisterLoadingScene();
    SceneStackManager* stack = SceneStackManager::Instance();
    stack->Push("A", false);
    stack->Push("B", true);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadingScene");
    auto* loading = World::Get().FindObjectOfType<LoadingScene>();
    ASSERT_NE(loading, nullptr);
    auto* fill = World::Get().FindObjectOfType<Image>();
    auto* text = World::Get().FindObjectOfType<Label>();
    StepFrames(3);
    EXPECT_EQ(fill->FillAmount(), 0.0f);
    EXPECT_EQ(text->Text(), "0%");
    gate.open = true;
    float last = 0;
    for (int i = 0; i < 5000 && SceneManager::ActiveSceneName() == "LoadingScene"; ++i) {
        const float progress = loading->Operation()->Progress();
        Step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (SceneManager::ActiveSceneName() != "LoadingScene") break;
        EXPECT_GE(fill->FillAmount(), last);
        last = fill->FillAmount();
        if (progress < 0.9f) {
            EXPECT_LT(fill->FillAmount(), 1.0f);
        }
    }
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
    EXPECT_EQ(builds["B"], 1);
    EXPECT_EQ(stack->CurrentSceneName(), "B");
    EXPECT_EQ(stack->PreviousSceneName(), "A");
}

TEST_F(SceneStackTest, APushDuringABackgroundLoadReplacesItAndNeverOpensTwoScenes) {
    SceneManager::RegisterPreparer("B", [&](ScenePreparation& p) { p.Add("part", [&] { gate.Wait(); }); });
    RegisterLoadingScene();
    SceneStackManager* stack = SceneStackManager::Instance();
    stack->Push("A", false);
    stack->Push("B", true);
    StepFrames(3);
    stack->Push("C", true);  // B is still loading
    gate.open = true;
    ASSERT_TRUE(StepUntilActive("C"));
    StepFrames(10);
    EXPECT_EQ(builds["B"], 0);
    EXPECT_EQ(builds["C"], 1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "C");
    EXPECT_EQ(stack->Stack(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(LoadingScenePercent, TheBarAndTextFollowProgressOverNinetyPercentAndNeverPassTheFullBar) {
    struct Case {
        float progress, fill;
        int percent;
    };
    for (Case c : {Case{0, 0, 0}, Case{0.45f, 0.5f, 50}, Case{0.3f, 1.0f / 3, 33}, Case{0.9f, 1, 100}, Case{1.0f, 1, 100},
                   Case{-1, 0, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0, 0}}) {
        EXPECT_FLOAT_EQ(LoadingScene::FillFor(c.progress), c.fill) << c.progress;
        EXPECT_EQ(LoadingScene::PercentFor(c.progress), c.percent) << c.progress;
    }
}

}  // namespace
