// Process-wide state across frames and world resets: the dispatcher, pause notifications,
// and posts from other threads while a world goes.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Dispatcher.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class GlobalsTest : public EngineTest {};

TEST_F(GlobalsTest, AFailingDispatchedActionIsLoggedAndNoActionRunsTwice) {
    int runs = 0;
    // Throws an int, which a handler for std::exception alone would let through; the drain has to
    // catch everything.
    Dispatcher::Post([] { throw 42; });
    // Runs between the two failing actions, which shows that the first failure does not stop the
    // queue. Had the nested post run in the same drain, runs would be 11 after the first Step
    // instead of 1.
    Dispatcher::Post([&] {
        ++runs;
        Dispatcher::Post([&] { runs += 10; });  // posted while draining: the next frame
        Dispatcher::Drain();                     // a nested drain does nothing
    });
    Dispatcher::Post([] { throw std::runtime_error("bad action"); });
    ASSERT_NO_THROW(Step());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 2);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Dispatched action failed: bad action"));
    EXPECT_FALSE(World::Get().InFrame());
    Step();
    EXPECT_EQ(runs, 11);
    Step();
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 2);
}

class PauseWatcher : public Behaviour {
    HEARTH_COMPONENT(PauseWatcher)
public:
    int pauses = 0;

protected:
    void OnApplicationPaused(bool) override { ++pauses; }
};

// Both the pause and the post are queued but not yet delivered when the world is reset. Two frames
// run afterwards so that a late delivery would be noticed as well.
TEST_F(GlobalsTest, APauseQueuedBeforeAResetNeverReachesTheNextWorld) {
    Application::NotifyPaused(true);
    Dispatcher::Post([] { FAIL() << "a post of the old world ran in the new one"; });
    Restart();
    auto* watcher = SceneObject::Create("w")->AddComponent<PauseWatcher>();
    StepFrames(2);
    EXPECT_EQ(watcher->pauses, 0);
    EXPECT_FALSE(Application::IsPaused());
}

// The workers keep posting while the main thread resets the world 30 times. How many posts run is
// left open, since a reset may drop queued ones.
TEST_F(GlobalsTest, WorkersMayPostWhileWorldsResetAndUseGlobalsAfterwards) {
    std::atomic<bool> stop{false};
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&] {
            while (!stop) {
                Dispatcher::Post([&] { ++ran; });
                Application::NotifyPaused(false);
                std::this_thread::yield();
            }
        });
    for (int i = 0; i < 30; ++i) {
        Restart();
        Random::InitState(i);
        Step();
    }
    stop = true;
    for (auto& w : workers) w.join();
    // With the workers joined, one more reset and frame must leave the queue empty. The count read
    // next is then a steady base for the last post.
    Restart();
    Step();
    EXPECT_EQ(Dispatcher::PendingCount(), 0u);
    int before = ran;
    // Joining at once ensures that the post is queued before the Step that has to run it.
    std::thread([&] { Dispatcher::Post([&] { ++ran; }); }).join();
    Step();
    EXPECT_EQ(ran, before + 1);
}

}  // namespace
