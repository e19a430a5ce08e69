#include "app/DeviceLinkBot.h"

#include <cstdio>

#include "app/DeviceLinkScreens.h"
#include "app/GameScreens.h"
#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/UiSystem.h"
#include "persistence/cloud/CloudSyncManager.h"
#include "services/Popups.h"

namespace chimney::app {

namespace {
// A person's pause between one click and looking at what it did.
constexpr float CLICK_PAUSE = 0.3f;
// Frames the sync must stay over (no question, nothing loading) before the bot calls it done.
constexpr int QUIET_FRAMES = 20;
// Real seconds after which a click that changed nothing is made again (the game may have been
// busy signing in, as a person finds who presses once more).
constexpr double RETRY_AFTER = 3.0;

DeviceLinkBox* OpenBox() {
    for (DeviceLinkBox* box : hearth::World::Get().FindObjectsOfType<DeviceLinkBox>())
        if (hearth::IsAlive(box) && box->GetSceneObject()->IsActiveInHierarchy()) return box;
    return nullptr;
}

std::string StatusOf(DeviceLinkBox* box) {
    hearth::Label* status = box ? box->_status.Get() : nullptr;
    return status ? status->Text() : std::string();
}
}  // namespace

bool DeviceLinkBot::Click(const std::string& button) {
    hearth::Vector2 at;
    if (!FindActiveButton(button, at)) return false;
    _input->Press(at);
    _input->Release();
    _pause = CLICK_PAUSE;
    _clickedAt = std::chrono::steady_clock::now();
    return true;
}

double DeviceLinkBot::SinceClick() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _clickedAt).count();
}

void DeviceLinkBot::Go(Step next) {
    _step = next;
    _stepStart = std::chrono::steady_clock::now();
}

void DeviceLinkBot::Finish(const std::string& failure) {
    if (failure.empty())
        std::printf("link done\n");
    else
        std::printf("link failed: %s\n", failure.c_str());
    std::fflush(stdout);
    Go(Step::Done);
    hearth::Application::Quit();
}

bool DeviceLinkBot::ClearHome() {
    if (Click("ConsentButton")) return false;
    if (!_claimed && Click("ClaimButton")) {
        _claimed = true;
        return false;
    }
    return !Click("CloseButton");
}

void DeviceLinkBot::StartSync() {
    _syncPressed = false;
    _sawSync = false;
    _quietFrames = 0;
    Go(Step::Syncing);
}

void DeviceLinkBot::OnUpdate() {
    if (_step == Step::Done) return;
    if (!_input) _input = &hearth::ScriptedInput::Install();
    if (_pause > 0) {
        _pause -= hearth::Time::UnscaledDeltaTime();
        return;
    }
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - _stepStart).count() > STEP_WAIT) {
        static constexpr const char* NAMES[] = {"the home screen", "the leaderboard", "the link box", "the typed code",
                                                "the unlink", "the sync", ""};
        Finish("nothing came of " + std::string(NAMES[static_cast<int>(_step)]) + " (status \"" + StatusOf(OpenBox()) + "\")");
        return;
    }
    switch (_step) {
        case Step::Home:
            if (!ClearHome()) return;
            if (_action == "sync") {
                StartSync();
            } else if (Click("RankButton")) {  // signs in first when needed, then opens the board
                Go(Step::Board);
            }
            return;
        case Step::Board:
            if (Click(_action == "show" ? "LinkDeviceButton" : "EnterCodeButton"))
                Go(Step::Box);
            else if (SinceClick() > RETRY_AFTER)
                _step = Step::Home;  // the board did not open: press the leaderboard again
            return;
        case Step::Box: {
            DeviceLinkBox* box = OpenBox();
            if (!box) return;
            if (_action == "show") {
                if (!box->Shown().empty() && box->_code.Get() && box->_code->Text() == box->Shown()) {
                    std::printf("link code %s\n", box->_code->Text().c_str());
                    Finish("");
                } else if (!box->IsBusy() && !StatusOf(box).empty()) {
                    Finish(StatusOf(box));
                }
            } else if (_action == "unlink") {
                if (Click("UnlinkButton")) Go(Step::Unlinking);
            } else if (Click("LinkCodeField")) {
                // What the keyboard types reaches the field it selected.
                hearth::UiSystem::Get().QueueText(_action);
                Go(Step::Typed);
            }
            return;
        }
        case Step::Typed: {
            DeviceLinkBox* box = OpenBox();
            hearth::InputField* field = box ? box->_field.Get() : nullptr;
            if (field && field->Text() == _action && Click("LinkJoinButton")) {
                // A link starts the sync by itself; so does nothing else.
                StartSync();
                _syncPressed = true;
            }
            return;
        }
        case Step::Unlinking: {
            DeviceLinkBox* box = OpenBox();
            if (!box || box->IsBusy() || StatusOf(box).empty()) return;
            std::printf("link status %s\n", StatusOf(box).c_str());
            Click("LinkBackButton");
            _action = "sync";  // then closes the board and syncs from the home screen
            Go(Step::Home);
            return;
        }
        case Step::Syncing: {
            CloudSyncManager* sync = CloudSyncManager::Instance();
            if (!_syncPressed || (!_sawSync && SinceClick() > RETRY_AFTER)) {
                if (Click("LeaderboardCloseButton")) return;
                if (!Click("SyncButton")) return;
                _syncPressed = true;
                return;
            }
            if (PopupYesNo* question = PopupYesNo::Find()) {
                _sawSync = true;
                _quietFrames = 0;
                if (question != _answered) {  // one answer each; an answered one fades out
                    if (question->_titleText.Get()) std::printf("question %s\n", question->_titleText->Text().c_str());
                    if (Click("RightButton")) _answered = question;  // "Yes"
                }
                return;
            }
            if (DeviceLinkBox* box = OpenBox(); box && !box->IsBusy() && !StatusOf(box).empty()) {
                Finish(StatusOf(box));  // the link was refused; its box says why
                return;
            }
            if (sync && sync->IsSyncing()) {
                _sawSync = true;
                _quietFrames = 0;
                return;
            }
            if (_sawSync && ++_quietFrames >= QUIET_FRAMES) Finish("");
            return;
        }
        case Step::Done: return;
    }
}

}  // namespace chimney::app
