#pragma once
// A bot that plays the game through the scripted input source only: it presses, holds and
// releases the touch as a player would, and clicks the screens' buttons where they are drawn.
// It never calls the game's methods. The formula bot reads the scene (the sleigh, the hand, the
// houses) to work out the gift's flight and releases when the gift will come down into the next
// unserved chimney. The arc bot aims as a person does: it keeps a finger down and lets go when
// the arc drawn on the screen (the line's own points) meets the top of the next waiting
// chimney (that chimney's drawn bounds; a waiting house has a white outline).
//
// Each finished level prints one line: level, result, score, houses served / missed (as the
// houses reported them), revives, game seconds, wall seconds, the level's house count and its
// points per house; a revive prints where the sleigh went back from and to; a tutorial prints
// how many houses it served. With a level limit the application quits after that many levels,
// once the services' pending requests are answered (at most 5 seconds later).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/LineRenderer.h"
#include "game/House.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "level/ELevelState.h"

namespace chimney {

class AutoPlayer final : public hearth::Behaviour {
    HEARTH_COMPONENT(AutoPlayer)

public:
    struct Setup {
        SantaClaus* santa = nullptr;
        Reindeer* reindeer = nullptr;
        HouseGenerator* houses = nullptr;
        // Finds a button on the current screen by name and answers its centre in screen pixels.
        std::function<bool(const std::string& name, hearth::Vector2& centre)> findButton;
        // A point of the screen that is inside the touch region and over no interface element.
        hearth::Vector2 touchPoint{0};
        int levels = 0;          // 0: play on
        bool acceptRevive = true;  // watch the video once per level when offered
        bool throwGifts = true;    // false: every house goes by unserved (to see the game-over flow)
        bool missFirstHouse = false;  // each level's first house goes by unserved (to see a revive save it)
        bool aimByArc = false;  // let go where the drawn arc meets the next chimney, not by the formula
        // With `levels`: once they are played, the bot lets every house go by and declines the
        // revive, so the run ends in a loss (its last level line says "lost"); it quits then.
        bool loseAtEnd = false;
        hearth::LineRenderer* arcLine = nullptr;  // the arc as drawn (world-space points)
        // Requests of the services still waiting for their answer; none when unset.
        std::function<int()> pendingWork;
        // A best score's proof the server is still verifying: worth waiting PROOF_WAIT for.
        std::function<bool()> verifying;
        bool quiet = false;
    };
    void Configure(const Setup& setup);

    static constexpr float QUIT_WAIT = 5.0f;  // real seconds the services get to finish at the end
    static constexpr float PROOF_WAIT = 60.0f;  // or, while `verifying` holds, this long

    int LevelsPlayed() const { return _levelsPlayed; }
    int LevelsWon() const { return _levelsWon; }
    int Revives() const { return _revives; }

    // Where a gift thrown now from `hand` comes down to height `y`, as the arc predicts it
    // (impulse along the throw direction, the physics gravity, no drag); false if it never does.
    static bool PredictLandingX(const hearth::Vector3& hand, const hearth::Vector3& launchVelocity, float y, float& x);

protected:
    void OnCreated() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void HandleStateEntered(ELevelState state);
    void HandleRevived();
    float SleighX() const;
    void HandleReceiveGift(House* house);
    void HandleMissingGift(House* house);
    // Clicks the active button of that name; false when none is on screen.
    bool Click(const std::string& button);
    void PlayStep();
    void PlayStepByArc();
    void FinishLevel(const char* result);
    // Quits once the services are quiet, or when their time is up.
    void WaitToQuit();

    Setup _setup;
    hearth::ScriptedInput* _input = nullptr;
    bool _pressed = false;
    bool _givingUp = false;  // loseAtEnd: the levels are played, the run is to end in a loss
    bool _claimed = false;
    int _levelsPlayed = 0, _levelsWon = 0, _revives = 0, _revivesThisLevel = 0;
    int _served = 0, _missed = 0;
    float _clickCooldown = 0;
    float _lookCooldown = 0;
    double _levelStartGame = 0;
    std::chrono::steady_clock::time_point _levelStartWall;
    ELevelState _state{};
    const char* _pendingResult = nullptr;  // the finished level's line, printed on the next frame
    bool _reviving = false;
    float _lossX = 0;  // where the sleigh stood when the level was lost
    int _tutorialServed = 0;
    bool _letGo = false;  // the arc bot let go and waits for the arc to go out before it presses again
    bool _quitting = false;
    int _quietFrames = 0;
    std::chrono::steady_clock::time_point _quitDeadline;
};

}  // namespace chimney
