#pragma once
// A stand-in player for linking installations (--autoplay-link ACTION): it goes through the
// home and leaderboard screens as a person does, clicking buttons where they are drawn and
// typing into the code field, and prints what such a person reads off the screen:
//
//   show    opens the leaderboard (signing in), chooses "Link a device", prints
//           "link code XXXX-XXXX" once the code is shown
//   sync    presses the home screen's Sync and answers its question "Yes"
//   unlink  opens the leaderboard, "Enter a code", "Unlink this device", then syncs as above
//   CODE    opens the leaderboard, "Enter a code", types CODE, "Join"; the sync that follows a
//           link is answered "Yes"
//
// It prints each question it answers ("question <title>") and, at the end, "link done" or
// "link failed: <what>", and quits. Each step waits at most STEP_WAIT real seconds.
#include <chrono>
#include <string>

#include "engine/Behaviour.h"

namespace hearth {
class ScriptedInput;
}

namespace chimney::app {

class DeviceLinkBot final : public hearth::Behaviour {
    HEARTH_COMPONENT(DeviceLinkBot)
public:
    static constexpr double STEP_WAIT = 30.0;
    void Configure(const std::string& action) { _action = action; }

protected:
    void OnUpdate() override;

private:
    enum class Step { Home, Board, Box, Typed, Unlinking, Syncing, Done };
    bool Click(const std::string& button);
    void Go(Step next);
    void Finish(const std::string& failure);
    // The home screen with nothing over it: the consent form and the day's reward answered.
    bool ClearHome();
    void StartSync();
    double SinceClick() const;  // real seconds since the last click

    std::string _action;
    Step _step = Step::Home;
    hearth::ScriptedInput* _input = nullptr;
    std::chrono::steady_clock::time_point _stepStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point _clickedAt = _stepStart;
    float _pause = 0;
    bool _claimed = false;
    bool _syncPressed = false;
    bool _sawSync = false;
    int _quietFrames = 0;
    const void* _answered = nullptr;  // the last question answered
};

}  // namespace chimney::app
