#include "game/AutoPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Application.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Outline.h"
#include "engine/render/Renderer.h"
#include "level/DifficultManager.h"
#include "level/LevelManager.h"

namespace chimney {

namespace {

// Seconds between two clicks on the screens, so a panel's fade has run before the next press.
constexpr float CLICK_PAUSE = 0.6f;
constexpr float LOOK_PAUSE = 0.1f;       // seconds between looks for a button
constexpr float PLAY_LOOK_PAUSE = 1.0f;  // the same while playing
// Seconds the bot watches the fireworks of a won level before it goes on, as a player would.
constexpr float WIN_PAUSE = 2.5f;
// How far before a chimney's centre the bot aims: the gift falls steeply past its rim.
constexpr float AIM_AHEAD = 0.15f;
// The arc bot lets go once the arc meets a chimney's top less than this far before its middle
// (a chimney takes a gift about a unit either side of it; the meeting point moves on by the
// sleigh's speed, up to a fifth of a unit, each frame).
constexpr float ARC_AIM_AHEAD = 0.3f;
// Frames in a row with no request pending that count as the services being done.
constexpr int QUIET_FRAMES = 15;

}  // namespace

void AutoPlayer::Configure(const Setup& setup) { _setup = setup; }

void AutoPlayer::OnCreated() {
    _input = &hearth::ScriptedInput::Install();
    LevelManager::OnStateEntered.Add(this, &AutoPlayer::HandleStateEntered);
    LevelManager::OnRevived.Add(this, &AutoPlayer::HandleRevived);
    House::OnReceiveGift.Add(this, &AutoPlayer::HandleReceiveGift);
    House::OnMissingGift.Add(this, &AutoPlayer::HandleMissingGift);
    if (LevelManager* level = LevelManager::Instance()) _state = level->State();
    _levelStartWall = std::chrono::steady_clock::now();
    _levelStartGame = hearth::Time::Now();
}

void AutoPlayer::OnDestroyed() {
    LevelManager::OnStateEntered.Remove(this, &AutoPlayer::HandleStateEntered);
    LevelManager::OnRevived.Remove(this, &AutoPlayer::HandleRevived);
    House::OnReceiveGift.Remove(this, &AutoPlayer::HandleReceiveGift);
    House::OnMissingGift.Remove(this, &AutoPlayer::HandleMissingGift);
}

// Only houses of a played level count (the tutorial's house is served for practice). The
// director hears a house first and may already have ended the level by then.
void AutoPlayer::HandleReceiveGift(House*) {
    LevelManager* level = LevelManager::Instance();
    const ELevelState s = level ? level->State() : ELevelState::None;
    if (s == ELevelState::Tutorial) ++_tutorialServed;
    if (s == ELevelState::Play || s == ELevelState::BeforeComplete || s == ELevelState::Complete) ++_served;
}
void AutoPlayer::HandleMissingGift(House*) {
    LevelManager* level = LevelManager::Instance();
    const ELevelState s = level ? level->State() : ELevelState::None;
    if (s == ELevelState::Play || s == ELevelState::GameOver0 || s == ELevelState::GameOver1) ++_missed;
}

bool AutoPlayer::PredictLandingX(const hearth::Vector3& hand, const hearth::Vector3& v, float y, float& x) {
    const float g = -hearth::Physics::Gravity().y;
    if (!(g > 0)) return false;
    // hand.y + v.y t - g t^2 / 2 = y, the later (descending) root
    const float a = -0.5f * g, b = v.y, c = hand.y - y;
    const float disc = b * b - 4 * a * c;
    if (disc < 0) return false;
    const float t = (-b - std::sqrt(disc)) / (2 * a);
    if (!(t > 0)) return false;
    x = hand.x + v.x * t;
    return true;
}

float AutoPlayer::SleighX() const {
    return _setup.reindeer ? _setup.reindeer->GetTransform()->Position().x : 0.0f;
}

// A revive counts when the level really revives (the video was watched to its reward), not
// when the offer's button was pressed.
void AutoPlayer::HandleRevived() {
    ++_revivesThisLevel;
    ++_revives;
    _reviving = true;
}

void AutoPlayer::HandleStateEntered(ELevelState state) {
    // The level line waits for the next frame: the house whose miss ends a level is heard by
    // the director first, so its miss reaches the bot after the state has changed.
    if (_state == ELevelState::Play || _state == ELevelState::Pause || _state == ELevelState::Tutorial) {
        if (state == ELevelState::Complete) _pendingResult = "won";
    }
    if (state == ELevelState::GameOver1) _pendingResult = "lost";
    if (_state == ELevelState::Tutorial && state != ELevelState::Tutorial) {
        if (!_setup.quiet) std::printf("tutorial served %d\n", _tutorialServed);
        _tutorialServed = 0;
    }
    if (state == ELevelState::GameOver0) _lossX = SleighX();
    if (state == ELevelState::Play && _reviving) {
        _reviving = false;
        LevelManager* level = LevelManager::Instance();
        std::string line = hearth::Format("level {0} revived: the sleigh goes back from x {1:F1} to x {2:F1}",
                                          level ? level->ProgressLevel() : 0, _lossX, SleighX());
        if (!_setup.quiet) std::printf("%s\n", line.c_str());
    }
    if (state == ELevelState::Home) {
        _revivesThisLevel = 0;
        _missed = 0;
        _served = 0;
        _reviving = false;
        _levelStartWall = std::chrono::steady_clock::now();
        _levelStartGame = hearth::Time::Now();
    }
    _state = state;
    _clickCooldown = state == ELevelState::Complete ? WIN_PAUSE : CLICK_PAUSE;
    if (_pressed) {
        _input->Release();
        _pressed = false;
    }
    _letGo = false;
}

void AutoPlayer::FinishLevel(const char* result) {
    LevelManager* level = LevelManager::Instance();
    ++_levelsPlayed;
    if (result[0] == 'w') ++_levelsWon;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - _levelStartWall).count();
    // What the level asked for, from its difficulty row, beside what the houses reported.
    const DifficultManager* difficulty = DifficultManager::Instance();
    const DifficultData* row = difficulty ? difficulty->Data() : nullptr;
    std::string line = hearth::Format(
        "level {0} {1} score {2} served {3} missed {4} revives {5} game {6:F1} s wall {7:F2} s houses {8} points {9}",
        level ? level->ProgressLevel() : 0, result, level ? level->ProgressScore() : 0, _served, _missed, _revivesThisLevel,
        hearth::Time::Now() - _levelStartGame, wall, row ? row->HouseCount : 0, row ? row->ScoreMultiplier : 0);
    if (!_setup.quiet) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (_setup.loseAtEnd && _setup.levels > 0 && _levelsPlayed >= _setup.levels && result[0] == 'w') {
        _givingUp = true;
        return;
    }
    if (_setup.levels > 0 && _levelsPlayed >= _setup.levels && !_quitting) {
        _quitting = true;
        _quietFrames = 0;
        _quitDeadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<float>(QUIT_WAIT));
    }
}

void AutoPlayer::WaitToQuit() {
    const bool verifying = _setup.verifying && _setup.verifying();
    const int pending = (_setup.pendingWork ? _setup.pendingWork() : 0) + (verifying ? 1 : 0);
    _quietFrames = pending > 0 ? 0 : _quietFrames + 1;
    const auto deadline =
        _quitDeadline + (verifying ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<float>(PROOF_WAIT - QUIT_WAIT))
                                   : std::chrono::steady_clock::duration::zero());
    if (_quietFrames >= QUIET_FRAMES) {
        hearth::Application::Quit();
    } else if (std::chrono::steady_clock::now() >= deadline && pending == 0) {
        // The last answer came after the wait was over (a proof verified late): nothing waits.
        hearth::Application::Quit();
    } else if (std::chrono::steady_clock::now() >= deadline) {
        hearth::Log::Warning(hearth::Format("The services still had {0} requests pending {1:F0} s after the last level; quitting",
                                            pending, verifying ? PROOF_WAIT : QUIT_WAIT));
        hearth::Application::Quit();
    }
}

bool AutoPlayer::Click(const std::string& button) {
    hearth::Vector2 at;
    if (_setup.findButton && _setup.findButton(button, at)) {
        _input->Press(at);
        _input->Release();
        _clickCooldown = CLICK_PAUSE;
        return true;
    }
    return false;
}

void AutoPlayer::OnUpdate() {
    if (const char* result = _pendingResult) {
        _pendingResult = nullptr;
        FinishLevel(result);
    }
    if (_quitting) {
        WaitToQuit();
        return;
    }
    LevelManager* level = LevelManager::Instance();
    if (!level || !_input) return;
    if (_clickCooldown > 0) {
        _clickCooldown -= hearth::Time::UnscaledDeltaTime();
        if (_clickCooldown > 0) return;
    }
    // The screen's buttons are looked for a few times a second, as a person glances at them;
    // the aim is followed every frame.
    _lookCooldown -= hearth::Time::UnscaledDeltaTime();
    const bool look = _lookCooldown <= 0;
    const ELevelState state = level->State();
    if (look) {
        // While playing, eyes are on the street: a glance at the rest once a second.
        _lookCooldown = state == ELevelState::Play ? PLAY_LOOK_PAUSE : LOOK_PAUSE;
        // A consent form or the day's reward may stand over any screen: answer it first.
        if (Click("ConsentButton")) return;
        if (!_claimed && Click("ClaimButton")) {
            _claimed = true;  // the button stays on the reward screen once the day is taken
            return;
        }
    }
    if (state == ELevelState::Play) {
        if (_setup.aimByArc)
            PlayStepByArc();
        else
            PlayStep();
        return;
    }
    if (!look) return;
    switch (state) {
        case ELevelState::Home:
            // Close what stands over the home screen (the reward, settings), then play.
            if (!Click("CloseButton")) Click("PlayButton");
            break;
        case ELevelState::WatchAds: Click("VideoCloseButton"); break;  // active once the video has run
        case ELevelState::Pause: Click("ResumeButton"); break;
        case ELevelState::Complete: Click("ContinueButton"); break;
        case ELevelState::GameOver0:
            // Pressed again while the offer stands if a press found the button not yet usable.
            if (_setup.acceptRevive && _revivesThisLevel == 0 && !_givingUp) {
                Click("WatchVideoButton");
            } else {
                Click("DeclineButton");
            }
            break;
        case ELevelState::GameOver1: Click("HomeButton"); break;
        default: break;
    }
}

void AutoPlayer::PlayStep() {
    SantaClaus* santa = _setup.santa;
    Reindeer* reindeer = _setup.reindeer;
    HouseGenerator* houses = _setup.houses;
    if (!santa || !reindeer || !houses) return;
    if (!_setup.throwGifts || _givingUp) return;
    if (_setup.missFirstHouse && _missed == 0) return;  // waits for the level's first miss
    if (!_pressed) {
        // Aim as soon as Santa can: he takes a gift on the next physics step.
        if (santa->State() == SantaClaus::EState::Idle) {
            _input->Press(_setup.touchPoint);
            _pressed = true;
        }
        return;
    }
    Gift* gift = santa->GiftInHand();
    if (santa->State() != SantaClaus::EState::Aim || !gift) return;
    // Where the hand will be when the release is seen: the next frame's first physics step.
    const float lead = hearth::Time::DeltaTime() + hearth::Time::FixedDeltaTime();
    hearth::Vector3 hand = gift->GetTransform()->Position();
    hand.x += reindeer->CurrentSpeed() * lead;
    const hearth::Vector3 v = santa->ThrowDirection() * (santa->ThrowForce() / Gift::MASS);
    // The next chimney of an unserved house that a throw can still reach.
    for (const auto& ref : houses->Houses()) {
        House* house = ref.Get();
        if (!house || house->IsReceiveGift()) continue;
        for (const auto& chimneyRef : house->Chimneys()) {
            hearth::SceneObject* chimney = chimneyRef.Get();
            if (!chimney) continue;
            const hearth::Vector3 top = chimney->GetTransform()->Position() + hearth::Vector3(0, 0, 0);
            // The opening's height: the chimney's trigger sits at its top.
            float openingY = top.y;
            if (auto* collider = chimney->GetComponent<hearth::Collider>())
                openingY = collider->GetBounds().Max().y;
            float landX = 0;
            if (!PredictLandingX(hand, v, openingY, landX)) continue;
            if (landX > top.x + 0.5f) continue;  // this one is already out of reach
            if (landX >= top.x - AIM_AHEAD) {
                _input->Release();
                _pressed = false;
            }
            return;
        }
    }
}

// The arc bot's eyes: the arc as drawn, the houses' outlines and the chimneys' drawn bounds.
void AutoPlayer::PlayStepByArc() {
    HouseGenerator* houses = _setup.houses;
    hearth::LineRenderer* line = _setup.arcLine;
    if (!houses || !line || !_setup.throwGifts) return;
    if (_setup.missFirstHouse && _missed == 0) return;
    const std::vector<hearth::Vector3>& arc = line->Positions();
    if (_letGo) {
        // The throw is seen once the arc goes out; then the finger goes down again (Santa
        // aims as soon as he can).
        if (!arc.empty()) return;
        _letGo = false;
    }
    if (!_pressed) {
        _input->Press(_setup.touchPoint);
        _pressed = true;
        return;
    }
    if (arc.size() < 2) return;
    for (const auto& ref : houses->Houses()) {
        House* house = ref.Get();
        if (!house || !house->GetSceneObject()->IsActiveInHierarchy()) continue;
        // Waiting houses are outlined white; served ones green.
        const hearth::Outline* outline = house->GetOutline();
        if (outline && outline->AppliedColor().g > 0.9f && outline->AppliedColor().r < 0.5f) continue;
        for (const auto& chimneyRef : house->Chimneys()) {
            hearth::SceneObject* chimney = chimneyRef.Get();
            const hearth::Renderer* drawn = chimney ? chimney->GetComponent<hearth::Renderer>() : nullptr;
            if (!drawn) continue;
            const hearth::Bounds bounds = drawn->WorldBounds();
            const float top = bounds.Max().y, middle = bounds.center.x;
            // Where the arc comes down through the chimney's top.
            bool meets = false;
            float x = 0;
            for (size_t i = 1; i < arc.size(); ++i) {
                if (arc[i - 1].y > top && arc[i].y <= top) {
                    const float t = (arc[i - 1].y - top) / (arc[i - 1].y - arc[i].y);
                    x = arc[i - 1].x + (arc[i].x - arc[i - 1].x) * t;
                    meets = true;
                    break;
                }
            }
            if (!meets) continue;
            if (x > bounds.Max().x) continue;  // the arc already comes down beyond this one
            if (x >= middle - ARC_AIM_AHEAD) {
                _input->Release();
                _pressed = false;
                _letGo = true;
            }
            return;
        }
    }
}

}  // namespace chimney
