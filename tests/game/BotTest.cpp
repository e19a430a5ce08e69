// The bot's end of a run: with a level limit it lets the services finish their requests (the
// last score report, the saved game's upload) before the application quits.
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "game/AutoPlayer.h"
#include "game/GameFixture.h"

namespace chimney::testing {
namespace {

class BotTest : public GameTest {};

TEST_F(BotTest, WithALevelLimitItQuitsOnlyOnceTheServicesAreQuiet) {
    int pending = 2;
    auto* bot = hearth::SceneObject::Create("Bot")->AddComponent<AutoPlayer>();
    AutoPlayer::Setup setup;
    setup.levels = 1;
    setup.quiet = true;
    setup.throwGifts = false;
    setup.pendingWork = [&] { return pending; };
    bot->Configure(setup);
    Play();
    levels->Complete(true, 0);
    Step();
    ASSERT_EQ(bot->LevelsPlayed(), 1);
    StepFrames(120);
    EXPECT_FALSE(hearth::Application::IsQuitRequested()) << "two requests still waiting";
    pending = 0;
    StepFrames(5);
    EXPECT_FALSE(hearth::Application::IsQuitRequested()) << "quiet for a moment first: a request may follow an answer";
    StepFrames(20);
    EXPECT_TRUE(hearth::Application::IsQuitRequested());
}

}  // namespace
}  // namespace chimney::testing
