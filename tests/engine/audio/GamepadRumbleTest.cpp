#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/audio/GamepadRumble.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class GamepadRumbleTest : public EngineTest {};

// Test machines have no game controller: the default vibration must then do nothing, quietly,
// however often it is asked for.
TEST_F(GamepadRumbleTest, WithoutAControllerTheDefaultVibrationDoesNothing) {
    GamepadRumble::Install();
    if (GamepadRumble::ConnectedControllers() > 0) GTEST_SKIP() << "a game controller is connected";
    Logs().Clear();
    for (int i = 0; i < 3; ++i) Application::Vibrate();
    EXPECT_FALSE(GamepadRumble::Rumble(0.5f, 0.5f, 100));
    EXPECT_TRUE(Logs().Lines().empty());
}

}  // namespace
